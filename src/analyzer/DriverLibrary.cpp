#include "DriverLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace zemra {
namespace {

template <typename Fn> bool Resolve(QLibrary& library, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(library.resolve(name));
    return entry != nullptr;
}

bool ResolveAll(QLibrary& library, DriverApi& api) {
    return Resolve(library, "VexoNA_close", api.close) &&
           Resolve(library, "VexoNA_InitWithOptions", api.InitWithOptions) &&
           Resolve(library, "VexoNA_error_message", api.error_message) &&
           Resolve(library, "VexoNA_SetAttributeViInt32", api.SetAttributeViInt32) &&
           Resolve(library, "VexoNA_SetAttributeViReal64", api.SetAttributeViReal64) &&
           Resolve(library, "VexoNA_SetAttributeViString", api.SetAttributeViString) &&
           Resolve(library, "VexoNA_SetAttributeViBoolean", api.SetAttributeViBoolean) &&
           Resolve(library, "VexoNA_GetAttributeViInt32", api.GetAttributeViInt32) &&
           Resolve(library, "VexoNA_GetAttributeViReal64", api.GetAttributeViReal64) &&
           Resolve(library, "VexoNA_GetAttributeViString", api.GetAttributeViString) &&
           Resolve(library, "VexoNA_GetAttributeViBoolean", api.GetAttributeViBoolean) &&
           Resolve(library, "VexoNA_ChannelFrequencyData", api.ChannelFrequencyData);
}

// The path QLibrary is given: the file in the program's directory when it is there, else the bare
// name, which the system looks up in its library paths. The dynamic linker of Unix never searches
// the working directory for a bare name; Windows does unless it is told not to.
QString LibraryPath(const QString& programDirectory) {
    if (QDir::isAbsolutePath(programDirectory)) {
        const QString beside = QDir(programDirectory).filePath(DriverLibrary::FileName());
        if (QFileInfo::exists(beside)) {
            return beside;
        }
    }
#ifdef Q_OS_WIN
    SetDllDirectoryW(L"");
#endif
    return QStringLiteral("VexoNA");
}

} // namespace

DriverLibrary::DriverLibrary() = default;

DriverLibrary::~DriverLibrary() {
    Unload();
}

QString DriverLibrary::FileName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("VexoNA.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libVexoNA.dylib");
#else
    return QStringLiteral("libVexoNA.so");
#endif
}

bool DriverLibrary::Load(const QString& programDirectory) {
    if (library_) {
        return loaded_;
    }
    auto library = std::make_unique<QLibrary>(LibraryPath(programDirectory));
    if (!library->load()) {
        return false;
    }
    library_ = std::move(library);
    loaded_ = ResolveAll(*library_, api_);
    return loaded_;
}

void DriverLibrary::Unload() {
    if (library_) {
        library_->unload();
        library_.reset();
    }
    api_ = DriverApi{};
    loaded_ = false;
}

} // namespace zemra
