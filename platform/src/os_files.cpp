/*
 * Wraps operating-system services with separate Windows and POSIX implementations chosen at
 * compile time. These cover standard-stream output, UTF-8 arguments, the executable path, durable
 * file creation and rename, root certificates for an OpenSSL store, and running a child process.
 * The write helpers loop over partial writes and full non-blocking pipes, so a caller gets either
 * every byte written or an error code. Calling create_file_durably, then rename_file, then
 * sync_directory writes and flushes a new file, moves it into place and flushes the directory
 * entry. run_process sets up the child's descriptors from ChildOptions, drains stdout and stderr
 * until they close or time out, and returns the exit status.
 */
#include <openssl/x509.h>

#include <keldora/platform/os_files.hpp>
#include <keldora/platform/standard_streams.hpp>
#include <stdexcept>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <thread>
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#endif

namespace keldora::platform {

namespace fs = std::filesystem;

namespace {
// Counts every object in the store, both certificates and CRLs, including anything the store held
// before the load. Both load_system_root_certificates variants return this count.
std::size_t store_size(X509_STORE* store) {
    const STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
    return objects == nullptr ? 0 : static_cast<std::size_t>(sk_X509_OBJECT_num(objects));
}
}  // namespace

#ifdef _WIN32

namespace {

// GetLastError is overwritten by later API calls, so each caller invokes this directly after the
// call that failed.
std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

HANDLE std_handle(StandardStream stream) {
    return GetStdHandle(stream == StandardStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// Each char16_t maps to one wchar_t, which matches the 16-bit wchar_t of Windows.
std::wstring to_wide(std::string_view utf8) {
    const std::u16string u16 = utf8_to_utf16(utf8);
    return {u16.begin(), u16.end()};
}

// Writes every byte, continuing after partial writes.
std::error_code write_all(HANDLE h, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        DWORD written = 0;
        // The length argument of WriteFile is a 32-bit DWORD, so each call is capped at 1 << 30
        // bytes and larger views take several turns of the loop.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return last_error();
        if (written == 0) {
            // A pipe in non-blocking mode takes nothing while it is full: wait for the reader.
            if (GetFileType(h) != FILE_TYPE_PIPE) return {ERROR_WRITE_FAULT, std::system_category()};
            // This waits about a millisecond before retrying. A handle that is not a pipe and
            // accepts nothing is reported as a write fault above instead of looping forever.
            Sleep(1);
            continue;
        }
        bytes.remove_prefix(written);
    }
    return {};
}

// The reinterpret_cast relies on wchar_t and char16_t both being 16-bit UTF-16 units on Windows.
std::string from_wide(std::wstring_view wide) {
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace

// Binary mode stops the C runtime from turning "\n" into "\r\n", so the bytes written reach the
// stream unchanged.
void prepare_standard_streams() noexcept {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// A stream counts as a console only if it is a character device and GetConsoleMode also succeeds.
// A redirected file, a pipe, or a character device without a console mode such as NUL is written
// as bytes.
StreamKind stream_kind(StandardStream stream) noexcept {
    const HANDLE h = std_handle(stream);
    DWORD mode = 0;
    if (h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR &&
        GetConsoleMode(h, &mode))
        return StreamKind::Console;
    return StreamKind::Bytes;
}

bool is_terminal(StandardStream stream) noexcept { return stream_kind(stream) == StreamKind::Console; }

std::error_code write_stream_bytes(StandardStream stream, std::string_view bytes) noexcept {
    const HANDLE h = std_handle(stream);
    // A process with no standard handle gets ERROR_INVALID_HANDLE instead of a write attempt.
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return {ERROR_INVALID_HANDLE, std::system_category()};
    return write_all(h, bytes);
}

std::error_code write_console_utf16(StandardStream stream, std::u16string_view text) noexcept {
    const HANDLE h = std_handle(stream);
    // There is no handle check here; write_text calls this only when stream_kind returned Console,
    // which already required a valid console handle.
    while (!text.empty()) {
        DWORD written = 0;
        // Small pieces: old consoles refuse a single very large write.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
        if (!WriteConsoleW(h, text.data(), chunk, &written, nullptr)) return last_error();
        // Treating zero written characters as a fault prevents an endless loop.
        if (written == 0) return {ERROR_WRITE_FAULT, std::system_category()};
        text.remove_prefix(written);
    }
    return {};
}

// Rebuilds the arguments from the wide command line so that non-ASCII arguments come through
// intact, then converts each one to UTF-8. Element 0 is the program name, as in argv. If parsing
// fails, argv is copied as it is.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(from_wide(wide[i]));
    // CommandLineToArgvW returns a single block, which is freed once after every string has been
    // copied out.
    LocalFree(wide);
    return args;
}

// When the path does not fit, GetModuleFileNameW truncates it and returns the buffer size, so only
// n < size means the path is complete. Otherwise the buffer grows from MAX_PATH to twice its size,
// then twice again, and the call is retried.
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

// On Windows no advice is given and the result is always false.
bool advise_huge_pages(void*, std::size_t) noexcept { return false; }

// The requested permissions are ignored on Windows.
std::error_code create_file_durably(const fs::path& path, std::string_view bytes, std::optional<fs::perms>) {
    // CREATE_NEW fails on any existing name; a reparse point (a link) would be opened as itself, not
    // followed.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    std::error_code ec = write_all(h, bytes);
    // FlushFileBuffers makes success mean the data reached the disk. The handle is closed on every
    // path, and the first error is the one kept.
    if (!ec && !FlushFileBuffers(h)) ec = last_error();
    CloseHandle(h);
    return ec;
}

// MOVEFILE_REPLACE_EXISTING overwrites the target, and MOVEFILE_WRITE_THROUGH makes the call
// return only after the move has been flushed.
std::error_code rename_file(const fs::path& from, const fs::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_error();
    return {};
}

std::error_code remove_file(const fs::path& path) {
    if (!DeleteFileW(path.c_str())) return last_error();
    return {};
}

// Returns success without doing anything, because rename_file already asks for write-through on
// Windows.
std::error_code sync_directory(const fs::path&) { return {}; }

// Starts with OpenSSL's default locations, then adds every certificate from the system "ROOT"
// store that d2i_X509 can decode. If that store cannot be opened, the count covers the default
// locations alone.
std::size_t load_system_root_certificates(X509_STORE* store) {
    X509_STORE_set_default_paths(store);
    const HCERTSTORE system_store = CertOpenSystemStoreW(0, L"ROOT");
    if (system_store == nullptr) return store_size(store);
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(system_store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(system_store, c)) {
        const unsigned char* der = c->pbCertEncoded;
        // d2i_X509 advances the pointer it is given, so a local copy keeps pbCertEncoded
        // untouched.
        X509* cert = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded));
        if (cert == nullptr) continue;
        X509_STORE_add_cert(store, cert);  // a duplicate is refused harmlessly
        // The store holds its own reference to an added certificate, so this frees only the
        // reference from d2i_X509.
        X509_free(cert);
    }
    CertCloseStore(system_store, 0);
    return store_size(store);
}

namespace {

// Quotes one argument so that CommandLineToArgvW (and the C runtime) give it back unchanged.
std::wstring quote_argument(const std::wstring& arg) {
    // An argument with no whitespace or quote is passed as it is. An empty argument still gets
    // quoted as "", otherwise it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        // Backslashes are only counted at first, because they are literal unless a quote follows
        // them.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, each pending backslash is doubled and one more escapes the quote. For
        // example, a\"b becomes "a\\\"b".
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// Owns one Windows handle and closes it when destroyed or when close() is called. close() resets
// the handle to null, so a second close does nothing.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { close(); }
    void close() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

// Creates an anonymous pipe with both ends inheritable, then clears inheritance on the parent's
// end. If the child also held the parent's end, the reader would never see end of file.
// child_reads picks which end the child receives, and a buffer_size of 0 asks for the system
// default. Any Handle already filled is released by its destructor if this throws.
void make_pipe(Handle& read_end, Handle& write_end, bool child_reads, DWORD buffer_size = 0) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&read_end.h, &write_end.h, &sa, buffer_size))
        throw std::runtime_error("CreatePipe failed");
    // Only the child's end is inherited.
    SetHandleInformation(child_reads ? write_end.h : read_end.h, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

// Windows has no SIGPIPE, so there is no status that stands for a broken pipe.
std::optional<int> broken_pipe_signal_status() noexcept { return std::nullopt; }

// The /dev/full and file-size-limit output modes have no Windows equivalent and are refused.
bool child_stdout_supported(ChildStdout out) noexcept {
    return out != ChildStdout::FullDevice && out != ChildStdout::FileSizeLimited;
}

// The Windows run_process never changes the child's identity.
bool child_privileges_can_be_dropped() noexcept { return false; }

ProcessResult run_process(const fs::path& program, const std::vector<std::string>& args,
                          const ChildOptions& options) {
    if (!child_stdout_supported(options.out)) throw std::runtime_error("no such output on this system");
    // The program path becomes the first word of the command line, and each argument is quoted so
    // the child's parser recovers it exactly.
    std::wstring command_line = quote_argument(program.wstring());
    for (const auto& a : args) command_line += L" " + quote_argument(to_wide(a));

    // These attributes make the NUL handles opened below inheritable by the child.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle out_r, out_w, err_r, err_w, in_r, in_w;
    switch (options.out) {
        // With Closed, out_w stays null, so the child starts with no standard output handle.
        case ChildStdout::Closed:
            break;
        // With ReadOnly, stdout is NUL opened for reading only, so the child's writes to it fail.
        case ChildStdout::ReadOnly:
            out_w.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
            break;
        // With SlowNonBlocking, the pipe gets a 4096-byte buffer and its write end is switched to
        // PIPE_NOWAIT. A child write to the full pipe then returns at once, having written
        // nothing, instead of blocking.
        case ChildStdout::SlowNonBlocking: {
            make_pipe(out_r, out_w, false, 4096);
            DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
            SetNamedPipeHandleState(out_w.h, &mode, nullptr, nullptr);
            break;
        }
        default:
            make_pipe(out_r, out_w, false);
            // With ReaderGone, the parent's read end is closed before the child starts, so the
            // child writes into a pipe that has no reader.
            if (options.out == ChildStdout::ReaderGone) out_r.close();
            break;
    }
    // Standard error is always piped and captured.
    make_pipe(err_r, err_w, false);
    // With OpenSilentPipe, the parent keeps the write end open without writing, so the child's
    // reads wait instead of seeing end of file. The handle closes when in_w is destroyed. Every
    // other mode gives the child NUL, which reads as immediate end of file.
    if (options.in == ChildStdin::OpenSilentPipe) {
        make_pipe(in_r, in_w, true);
    } else {
        in_r.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_r.h;
    si.hStdOutput = out_w.h;  // null when closed
    si.hStdError = err_w.h;
    PROCESS_INFORMATION pi{};
    // Passing TRUE hands every inheritable handle to the child. The command line must be a
    // writable buffer because CreateProcessW may modify it.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &si, &pi))
        throw std::runtime_error("cannot start " + program.string());
    // Wrapping the returned handles makes sure they close on every path, including the throws
    // below.
    Handle process{pi.hProcess};
    Handle thread{pi.hThread};
    // The parent closes its copies of the child's ends. If it kept the write ends open, the
    // readers would never see end of file.
    out_w.close();
    err_w.close();
    in_r.close();

    ProcessResult result;
    // Reads until ReadFile fails or returns nothing, which happens once every writer has closed
    // its end. A null handle, as with Closed, ReadOnly or ReaderGone, returns at once.
    const auto drain = [](HANDLE h, std::string& sink, bool slow) {
        if (h == nullptr) return;
        char buf[4096];
        DWORD n = 0;
        // A slow reader: a little at a time, so that a writer faster than it finds the pipe full.
        while (ReadFile(h, buf, slow ? 512 : sizeof buf, &n, nullptr) && n > 0) {
            sink.append(buf, n);
            if (slow) Sleep(1);
        }
    };
    const bool slow = options.out == ChildStdout::SlowNonBlocking;
    // Two threads drain the pipes at the same time, so a child that fills one pipe cannot stall
    // while the parent is blocked reading the other.
    std::thread out_reader(drain, out_r.h, std::ref(result.out), slow);
    std::thread err_reader(drain, err_r.h, std::ref(result.err), false);
    // The timeout covers the whole run, and a timeout_seconds of 30 waits 30000 ms.
    const bool ended =
        WaitForSingleObject(process.h, static_cast<DWORD>(options.timeout_seconds) * 1000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.h, 1);  // its pipes close, so the readers finish
    out_reader.join();
    err_reader.join();
    // The exception is thrown only after both joins, because destroying a std::thread that can
    // still be joined calls std::terminate.
    if (!ended) throw std::runtime_error("child did not finish in time");
    DWORD code = 0;
    GetExitCodeProcess(process.h, &code);
    result.status = static_cast<int>(code);
    return result;
}

#else

namespace {
// errno changes with later calls, so this is read directly after the failing call.
std::error_code last_error() { return {errno, std::generic_category()}; }
int fd_of(StandardStream stream) { return stream == StandardStream::Out ? STDOUT_FILENO : STDERR_FILENO; }

// Writes every byte, continuing after partial writes and interruptions.
std::error_code write_all(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        // ::write may accept fewer bytes than asked, and the loop drops only what was written.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A non-blocking pipe that is full: wait until the reader makes room (or leaves, which
                // the next write reports).
                pollfd ready{fd, POLLOUT, 0};
                // Waits with no timeout, and an interrupted poll just retries the write.
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return last_error();
                continue;
            }
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}
}  // namespace

// For each standard descriptor that is closed, meaning F_GETFD fails with EBADF, /dev/null is
// opened in its place. Without this, a later open could take descriptor 0, 1 or 2 and receive
// stray output. open returns the lowest free descriptor, which is usually fd itself, and dup2
// moves it when it lands elsewhere.
void prepare_standard_streams() noexcept {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// On POSIX every stream is written as bytes, so write_text never chooses the UTF-16 console path.
StreamKind stream_kind(StandardStream) noexcept { return StreamKind::Bytes; }

bool is_terminal(StandardStream stream) noexcept { return ::isatty(fd_of(stream)) == 1; }

std::error_code write_stream_bytes(StandardStream stream, std::string_view bytes) noexcept {
    return write_all(fd_of(stream), bytes);
}

// Always fails with not_supported, which write_text never reaches because stream_kind here never
// returns Console.
std::error_code write_console_utf16(StandardStream, std::u16string_view) noexcept {
    return std::make_error_code(std::errc::not_supported);
}

// The arguments are copied byte for byte, with no re-encoding.
std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

// Reads the /proc/self/exe link, and returns nullopt where that link cannot be read.
std::optional<fs::path> running_executable_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(getpid()); }

// Rounds the range inward to whole HUGE_PAGE_SIZE units, with the start rounded up and the end
// rounded down. With a unit S, a start at S + 1 and bytes = 3S, the advised range runs from 2S to
// 4S. A range that holds no whole unit returns false without calling madvise.
bool advise_huge_pages(void* address, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t first = (start + HUGE_PAGE_SIZE - 1) / HUGE_PAGE_SIZE * HUGE_PAGE_SIZE;
    const std::uintptr_t last = (start + bytes) / HUGE_PAGE_SIZE * HUGE_PAGE_SIZE;
    if (first >= last) return false;
    return ::madvise(static_cast<char*>(address) + (first - start), last - first, MADV_HUGEPAGE) == 0;
#else
    (void)address, (void)bytes;
    return false;
#endif
}

std::error_code create_file_durably(const fs::path& path, std::string_view bytes,
                                    std::optional<fs::perms> permissions) {
    // O_EXCL fails on an existing name and O_NOFOLLOW refuses a final symlink, so only a brand-new
    // file is written. The 0600 mode keeps the file private until fchmod applies any requested
    // permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return last_error();
    std::error_code ec = write_all(fd, bytes);
    // The permissions are masked to their mode bits, and fchmod sets them exactly, unaffected by
    // the umask that limited open.
    if (!ec && permissions && ::fchmod(fd, static_cast<mode_t>(*permissions & fs::perms::mask)) != 0)
        ec = last_error();
    // fsync runs before close, so success means the contents are on disk. The new directory entry
    // needs sync_directory as well.
    if (!ec && ::fsync(fd) != 0) ec = last_error();
    // A close error is reported only if nothing failed earlier.
    if (::close(fd) != 0 && !ec) ec = last_error();
    return ec;
}

std::error_code rename_file(const fs::path& from, const fs::path& to) {
    // rename replaces an existing target in one step.
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

std::error_code remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
}

// Calling fsync on a directory descriptor makes entries such as a new or renamed file durable.
std::error_code sync_directory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    std::error_code ec;
    if (::fsync(fd) != 0) ec = last_error();
    ::close(fd);
    return ec;
}

// Only OpenSSL's default certificate file and directory are loaded.
std::size_t load_system_root_certificates(X509_STORE* store) {
    X509_STORE_set_default_paths(store);
    return store_size(store);
}

// This matches the 128 + signal status that run_process reports for a child killed by SIGPIPE.
std::optional<int> broken_pipe_signal_status() noexcept { return 128 + SIGPIPE; }

bool child_stdout_supported(ChildStdout) noexcept { return true; }

bool child_privileges_can_be_dropped() noexcept { return true; }

namespace {

// Pairs the descriptor the child gets as stdout with the descriptor the parent uses to collect
// that output.
struct ChildOutput {
    int child_end = -1;   // becomes the child's descriptor 1; -1 leaves it closed
    int parent_end = -1;  // what the parent reads from (a pipe) or reads back (a file); -1 for nothing
};

// Opens the child's stdout for the given mode and throws if a mode that needs a descriptor could
// not open one.
ChildOutput open_child_output(ChildStdout mode) {
    ChildOutput o;
    int ends[2];
    switch (mode) {
        case ChildStdout::Closed:
            break;
        // Every write to /dev/full fails with ENOSPC.
        case ChildStdout::FullDevice:
            o.child_end = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            break;
        // Writing to a descriptor opened read-only fails with EBADF.
        case ChildStdout::ReadOnly:
            o.child_end = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            break;
        // The temporary file is unlinked immediately, so it disappears once both descriptors
        // close. The dup lets the parent read the output back after the child exits.
        case ChildStdout::FileSizeLimited: {
            char name[] = "/tmp/keldora-child-out-XXXXXX";
            o.child_end = ::mkstemp(name);
            if (o.child_end >= 0) ::unlink(name);
            o.parent_end = o.child_end >= 0 ? ::dup(o.child_end) : -1;
            break;
        }
        case ChildStdout::Pipe:
        case ChildStdout::ReaderGone:
        case ChildStdout::SlowNonBlocking:
            // ends[0] is the read end, kept by the parent, and ends[1] is the write end, given to
            // the child.
            if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
            o.parent_end = ends[0];
            o.child_end = ends[1];
            // ReaderGone closes the parent's read end before the fork. SlowNonBlocking shrinks the
            // pipe buffer and makes the child's end non-blocking, so a full pipe fails the write
            // with EAGAIN instead of blocking it.
            if (mode == ChildStdout::ReaderGone) {
                ::close(o.parent_end);
                o.parent_end = -1;
            } else if (mode == ChildStdout::SlowNonBlocking) {
                ::fcntl(o.child_end, F_SETPIPE_SZ, 4096);  // the smallest pipe buffer
                ::fcntl(o.child_end, F_SETFL, ::fcntl(o.child_end, F_GETFL) | O_NONBLOCK);
            }
            break;
    }
    // Closed is the only mode that may leave child_end at -1.
    if (mode != ChildStdout::Closed && o.child_end < 0)
        throw std::runtime_error("cannot open the child's output");
    return o;
}

// Reads a file written by the child from its start.
void read_back(int fd, std::string& sink) {
    // Uses pread at explicit offsets from 0, because the offset shared with the child's descriptor
    // sits at the end of what it wrote. Reading stops at end of file or at an error.
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) return;
        sink.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

}  // namespace

ProcessResult run_process(const fs::path& program, const std::vector<std::string>& args,
                          const ChildOptions& options) {
    int err_pipe[2];
    int in_pipe[2];
    // Every pipe end is close-on-exec, so only the descriptors placed on 0, 1 and 2 by dup2 reach
    // the program.
    if (::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(in_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const ChildOutput output = open_child_output(options.out);
    const bool file_output = options.out == ChildStdout::FileSizeLimited;
    // The pointers borrow program's and args' storage, which stays alive through execv. The
    // const_cast is needed because execv takes char* const[].
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. The descriptors opened above close on exec;
        // dup2 gives the child its own copies without that flag.
        const int in_fd = options.in == ChildStdin::Null ? ::open("/dev/null", O_RDONLY) : in_pipe[0];
        ::dup2(in_fd, 0);
        // With Closed, descriptor 1 is closed, so the program starts without stdout.
        if (output.child_end >= 0) {
            ::dup2(output.child_end, 1);
        } else {
            ::close(1);
        }
        ::dup2(err_pipe[1], 2);
        // An ignored signal stays ignored across exec, so the program's writes to a pipe with no
        // reader fail with EPIPE instead of killing it.
        if (options.ignore_broken_pipe) ::signal(SIGPIPE, SIG_IGN);
        if (file_output) {
            // The soft and hard limits are set to the same value. Ignoring SIGXFSZ makes a write
            // past the limit fail with EFBIG instead of ending the program.
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        }
        // Only root can switch identity. Supplementary groups are cleared first, and setgid comes
        // before setuid because after setuid the process can no longer change its group. Exit 126
        // means the identity change failed, so the program never runs; 127 below means execv
        // failed.
        if (options.unprivileged && ::geteuid() == 0) {
            constexpr uid_t NOBODY = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    ::close(in_pipe[0]);  // the write end stays open and silent until the child has ended
    // The parent closes its copy of the child's stdout, so reading sees end of file once the child
    // exits.
    if (output.child_end >= 0) ::close(output.child_end);

    ProcessResult result;
    // File output is read back afterwards rather than polled, and poll skips an entry whose fd is
    // negative.
    const int out_fd = file_output ? -1 : output.parent_end;
    std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    // Counts the pipes still open, and the loop ends once every one has reached end of file or an
    // error.
    int open_count = out_fd >= 0 ? 2 : 1;
    const bool slow = options.out == ChildStdout::SlowNonBlocking;
    while (open_count > 0) {
        // Each poll waits up to timeout_seconds * 1000 ms, for example 30000 ms for 30, and the
        // wait restarts whenever data arrives. A timeout or a failed poll kills the child and
        // reaps it with waitpid before throwing.
        if (poll(fds.data(), fds.size(), options.timeout_seconds * 1000) <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error("child did not finish in time");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A closed pipe reports POLLHUP, its read returns 0, and the entry is closed and set
            // to -1 so poll skips it.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            // A slow reader: a little at a time, so that a writer faster than it finds the pipe full.
            const std::size_t want = slow && i == 0 ? 512 : sizeof buf;
            const ssize_t n = read(fds[i].fd, buf, want);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
                if (slow && i == 0) ::usleep(200);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int wstatus = 0;
    // The parent waits only after both pipes have closed.
    waitpid(pid, &wstatus, 0);
    // The stdin write end closes only now, so an OpenSilentPipe child that reads stdin waits
    // rather than seeing end of file.
    close(in_pipe[1]);
    if (file_output) {
        read_back(output.parent_end, result.out);
        ::close(output.parent_end);
    }
    // A normal exit(3) gives 3, and a child killed by SIGKILL (9) gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

#endif

}  // namespace keldora::platform
