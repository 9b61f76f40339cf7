#include "analyzer/SharedLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zemra {
namespace {

#ifdef _WIN32
std::wstring Widened(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}
#endif

} // namespace

SharedLibrary::~SharedLibrary() {
    Close();
}

bool SharedLibrary::Open(const std::string& path) {
    Close();
    error_ = 0;
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
#ifdef _WIN32
    // A full path loads that file and finds its own dependencies beside it or in System32; a bare
    // name is looked up in the program's folder, System32 and folders added for the process. Neither
    // searches the working directory or PATH.
    const bool bare = path.find_first_of("\\/") == std::string::npos;
    const DWORD flags = bare ? LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                             : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    handle_ = reinterpret_cast<void*>(LoadLibraryExW(Widened(path).c_str(), nullptr, flags));
    if (handle_ == nullptr) {
        error_ = GetLastError();
    }
#else
    // The dynamic linker never searches the working directory for a bare name.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    return handle_ != nullptr;
}

void SharedLibrary::Close() {
    if (handle_ == nullptr) {
        return;
    }
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
}

SharedLibrary::Entry SharedLibrary::Resolve(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
#ifdef _WIN32
    return reinterpret_cast<Entry>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return reinterpret_cast<Entry>(dlsym(handle_, name));
#endif
}

} // namespace zemra
