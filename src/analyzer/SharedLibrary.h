#pragma once

#include <string>

namespace zemra {

// A shared library loaded at run time: dlopen on POSIX systems, LoadLibraryExW on Windows.
class SharedLibrary {
public:
    // Every entry point is taken as this type and cast to its own type by the caller.
    using Entry = void (*)();

    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library at `path`, 8-bit text in the system code page. A path with a directory part
    // is that file and nothing else; a bare name is looked up in the system's library paths. The
    // working directory is never searched. Closes a library held before.
    bool Open(const std::string& path);
    void Close();
    // The system's error code of the last Open that failed (GetLastError on Windows), 0 after one
    // that succeeded and on systems whose loader reports no code.
    unsigned long Error() const { return error_; }
    bool IsOpen() const { return handle_ != nullptr; }
    // The named entry point, or null.
    Entry Resolve(const char* name) const;

private:
    void* handle_ = nullptr;
    unsigned long error_ = 0;
};

} // namespace zemra
