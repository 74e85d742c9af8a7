#include <keldora/platform/os_files.hpp>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace keldora::platform {

namespace fs = std::filesystem;

#ifdef _WIN32

std::optional<fs::path> running_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) return fs::path(buffer.substr(0, n));
        buffer.resize(buffer.size() * 2);
    }
}

std::uint64_t current_process_id() { return GetCurrentProcessId(); }

std::error_code write_file_durably(const fs::path& path, std::string_view bytes, std::optional<fs::perms>) {
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
    std::error_code ec;
    std::size_t done = 0;
    while (done < bytes.size() && !ec) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) {
            ec = {static_cast<int>(GetLastError()), std::system_category()};
        }
        done += written;
    }
    if (!ec && !FlushFileBuffers(h)) ec = {static_cast<int>(GetLastError()), std::system_category()};
    CloseHandle(h);
    return ec;
}

std::error_code sync_directory(const fs::path&) { return {}; }

#else

std::optional<fs::path> running_executable_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(getpid()); }

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

std::error_code write_file_durably(const fs::path& path, std::string_view bytes,
                                   std::optional<fs::perms> permissions) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return last_error();
    std::error_code ec;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = last_error();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!ec && permissions && ::fchmod(fd, static_cast<mode_t>(*permissions & fs::perms::mask)) != 0)
        ec = last_error();
    if (!ec && ::fsync(fd) != 0) ec = last_error();
    if (::close(fd) != 0 && !ec) ec = last_error();
    return ec;
}

std::error_code sync_directory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    std::error_code ec;
    if (::fsync(fd) != 0) ec = last_error();
    ::close(fd);
    return ec;
}

#endif

}  // namespace keldora::platform
