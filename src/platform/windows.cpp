// The Windows side of the platform seam. Paths are UTF-8 inside quelbrin and
// UTF-16 at the system's interface. Every file and the console are read and
// written through their handles as bytes, so nothing translates line ends;
// only console text gets each line feed as a carriage return and a line
// feed, as Windows programs print their text.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/leftovers.hpp"
#include "platform/platform.hpp"

namespace quelbrin::platform {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
// INVALID_HANDLE_VALUE and noFile are the same value.
FileHandle fileOf(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// One read or write moves at most this much, so that its size fits a DWORD.
constexpr std::size_t largestTransfer = 1 << 30;

// Empty when `text` is no UTF-8 (or is empty).
std::wstring wide(std::string_view text) {
    if (text.empty() || text.size() > 0x7fffffff) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, converted.data(), length);
    return converted;
}

// A lone surrogate becomes U+FFFD.
std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string converted(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, converted.data(), length, nullptr, nullptr);
    return converted;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openExisting(const std::wstring& path, DWORD access, DWORD flags = 0) {
    return ::CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) return std::nullopt;
    return information;
}

// The volume serial number and the file index name a file on its volume,
// whatever path led to it.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}

bool isFolder(const BY_HANDLE_FILE_INFORMATION& information) {
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Removes the folder at `path` with everything in it, the folders in it
// too (a link to a folder is removed, never followed); false when the folder
// is still there.
bool removeFolderAt(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE names = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (names != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring_view name = found.cFileName;
            const std::wstring inside = path + L'\\' + found.cFileName;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::DeleteFileW(inside.c_str());
            } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                ::RemoveDirectoryW(inside.c_str());
            } else if (name != L"." && name != L"..") {
                removeFolderAt(inside);
            }
        } while (::FindNextFileW(names, &found));
        ::FindClose(names);
    }
    return ::RemoveDirectoryW(path.c_str()) != 0;
}

// The registered leftovers' paths and whether they exist. The console event
// handler runs on a thread of its own, so the lock keeps it from removing
// one while it is being made or put in its place.
std::mutex leftoverLock;
LeftoverSlot<std::wstring, bool> leftovers[2];  // by Leftover

void removeLeftovers() {
    const std::lock_guard<std::mutex> held(leftoverLock);
    removeRegistered(leftovers, [](const std::wstring& path) { ::DeleteFileW(path.c_str()); }, removeFolderAt);
}

// The command runCommand() waits for and the job that holds it and every
// process it starts; null when none runs.
std::mutex commandLock;
HANDLE runningProcess = nullptr;
HANDLE runningJob = nullptr;

// The command got the console's event too: it has two seconds to end, then
// what is left of it and of what it started is ended, so that nothing
// writes into the build folder once it goes.
void endRunningCommand() {
    const std::lock_guard<std::mutex> held(commandLock);
    if (runningJob == nullptr) return;
    ::WaitForSingleObject(runningProcess, 2000);
    ::TerminateJobObject(runningJob, 1);
    ::WaitForSingleObject(runningProcess, 2000);
}

// Ctrl-C, Ctrl-Break and a closing console window end the process once the
// handler returns FALSE, as they would without it; a running command and
// the temporary files go first. The temporary output is open for writing
// meanwhile, so it was opened for sharing with its deletion.
BOOL WINAPI onConsoleEvent(DWORD) {
    endRunningCommand();
    removeLeftovers();
    return FALSE;
}

SystemError failed() { return ::GetLastError(); }
SystemError failedUnless(bool done) { return done ? 0 : failed(); }

Made made(HANDLE file) {
    if (file != INVALID_HANDLE_VALUE) return {fileOf(file), 0, false};
    const DWORD error = ::GetLastError();
    return {noFile, error, error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS};
}

// Paths reach the system as UTF-16; one that is no UTF-8 names nothing.
class SystemFiles final : public FileSystem {
public:
    PathStatus look(const std::string& path) override {
        PathStatus status;
        // Read attributes only, so that folders and devices open too.
        const File existing(fileOf(openExisting(wide(path), FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS)));
        if (!existing.isOpen()) {
            if (::GetLastError() != ERROR_FILE_NOT_FOUND) status.error = failed();
            return status;
        }
        if (::GetFileType(handleOf(existing.handle())) != FILE_TYPE_DISK) {
            status.kind = PathKind::other;
            return status;
        }
        const std::optional<BY_HANDLE_FILE_INFORMATION> information = informationOf(handleOf(existing.handle()));
        if (!information) {
            status.error = failed();
            return status;
        }
        status.kind = isFolder(*information) ? PathKind::folder : PathKind::regularFile;
        status.identity = identityOf(*information);
        return status;
    }

    // Links are followed by the system itself when the path is opened.
    Link readLink(const std::string&) override { return {}; }

    std::string realFolder(const std::string& path) override {
        const std::size_t separator = path.find_last_of(pathSeparators);
        return absolutePath(separator == std::string::npos ? "." : path.substr(0, separator + 1));
    }

    std::optional<FileIdentity> standardOutputIdentity() override {
        const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (::GetFileType(output) != FILE_TYPE_DISK) return std::nullopt;
        const std::optional<BY_HANDLE_FILE_INFORMATION> information = informationOf(output);
        if (!information) return std::nullopt;
        return identityOf(*information);
    }

    // Replacing a file takes what writing and deleting it take; a read-only
    // file, or one that another program holds, refuses that.
    SystemError checkReplaceable(const std::string& path) override {
        return failedUnless(File(fileOf(openExisting(wide(path), GENERIC_WRITE | DELETE))).isOpen());
    }

    // Shared with its deletion, so that the console event handler can remove
    // it while it is open. Windows files have no permission bits.
    Made createNew(const std::string& path, std::uint32_t) override {
        return made(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    Made openToWrite(const std::string& path, bool emptied) override {
        return made(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, shareAll, nullptr,
                                  emptied ? TRUNCATE_EXISTING : OPEN_EXISTING, 0, nullptr));
    }

    SystemError setPermissions(FileHandle, std::uint32_t) override { return 0; }

    SystemError close(FileHandle file) override { return failedUnless(File(file).close()); }

    Made makeFolder(const std::string& path) override {
        if (::CreateDirectoryW(wide(path).c_str(), nullptr)) return {};
        return made(INVALID_HANDLE_VALUE);
    }

    SystemError replace(const std::string& from, const std::string& to) override {
        return failedUnless(::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0);
    }

    SystemError removeFile(const std::string& path) override {
        return failedUnless(::DeleteFileW(wide(path).c_str()) != 0);
    }

    SystemError removeFolder(const std::string& path) override { return failedUnless(removeFolderAt(wide(path))); }

    void holdInterrupts() override { leftoverLock.lock(); }
    void releaseInterrupts() override { leftoverLock.unlock(); }

    SystemError registerLeftover(Leftover kind, const std::string& path) override {
        leftovers[static_cast<std::size_t>(kind)] = {wide(path), true};
        return 0;
    }
    void forgetLeftover(Leftover kind) override { leftovers[static_cast<std::size_t>(kind)].exists = false; }

    std::uint64_t nameSeed() override {
        FILETIME now{};
        ::GetSystemTimePreciseAsFileTime(&now);
        return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) ^
               static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40;
    }
};

// Whether `path` ends in .exe or .com, in any case: CreateProcessW would
// hand any other file, a .bat or .cmd, to cmd.exe, which reads the
// arguments by rules of its own.
bool namesProgram(const std::wstring& path) {
    if (path.size() < 4) return false;
    std::wstring extension = path.substr(path.size() - 4);
    for (wchar_t& letter : extension) letter = static_cast<wchar_t>(std::towlower(letter));
    return extension == L".exe" || extension == L".com";
}

// A program that CreateProcessW can start itself: `path` as it is, or with
// ".exe" added when it has no extension of its own.
std::wstring startableFile(const std::wstring& path) {
    const auto isFile = [](const std::wstring& candidate) {
        const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    };
    if (namesProgram(path) && isFile(path)) return path;
    const std::size_t name = path.find_last_of(L"\\/:") + 1;  // 0 when there is no separator
    std::wstring withExtension = path + L".exe";
    if (path.find(L'.', name) == std::wstring::npos && isFile(withExtension)) return withExtension;
    return {};
}

// The file a command word names: itself when it holds a path separator,
// else the first match in a folder of PATH. Unlike CreateProcessW's own
// search, the current folder and the program's own are not looked in, so
// that no nasm.exe lying beside the user's files is run instead.
std::wstring programFile(const std::wstring& word) {
    if (word.empty()) return {};
    if (word.find_first_of(L"\\/:") != std::wstring::npos) return startableFile(word);
    const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(size, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        if (std::wstring found = startableFile(folder + word); !found.empty()) return found;
    }
    return {};
}

// Adds `word` to a command line so that the C runtime's parsing gives it
// back as one argument: quoted when it holds blanks or quotes or is empty,
// with each quote and the backslashes before it, and those before the
// closing quote, escaped.
void appendQuoted(std::wstring& line, std::wstring_view word) {
    if (!line.empty()) line += L' ';
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t character : word) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += character;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// A copy of a standard handle that a started command inherits; not open
// when the process has none.
File inheritedCopy(HANDLE standard) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE process = ::GetCurrentProcess();
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(process, standard, process, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return File();
    }
    return File(fileOf(copy));
}

}  // namespace

bool File::close() {
    if (handle_ == noFile) return true;
    return ::CloseHandle(handleOf(std::exchange(handle_, noFile))) != 0;
}

std::vector<std::string> arguments(int, char**) {
    int count = 0;
    LPWSTR* const wideArguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> converted;
    if (wideArguments == nullptr) return converted;
    for (int index = 0; index < count; ++index) converted.push_back(utf8(wideArguments[index]));
    ::LocalFree(wideArguments);
    return converted;
}

// Closed standard handles need nothing: a file opened later never takes
// their place, and a write to a closed pipe fails as a write error without
// a signal.
void prepareProcess() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

// Ctrl-C or Ctrl-Break, taken while a program runs.
volatile std::sig_atomic_t stopSignal = 0;

BOOL WINAPI onStopEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    stopSignal = event == CTRL_C_EVENT ? SIGINT : SIGBREAK;
    return TRUE;
}

const volatile std::sig_atomic_t* catchStopSignals() {
    ::SetConsoleCtrlHandler(onStopEvent, TRUE);
    return &stopSignal;
}

int takenStopSignal() { return stopSignal; }

std::string_view signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGBREAK"; }

// As a program ended by Ctrl-C ends: STATUS_CONTROL_C_EXIT.
void endBySignal(int) { ::ExitProcess(0xC000013Au); }

// A failed write is an error here from the start, as it is for a program.
void writeErrorsAsAtStart() {}

void endNow(std::span<const std::string_view> lastWords, int status) {
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;) ::Sleep(INFINITE);  // another thread is ending the process
    }
    for (std::string_view words : lastWords) writeConsole(words.data(), words.size());
    endRunningCommand();
    removeLeftovers();
    ::_exit(status);
}

FileHandle standardStream(StandardStream stream) {
    switch (stream) {
        case StandardStream::input: return fileOf(::GetStdHandle(STD_INPUT_HANDLE));
        case StandardStream::output: return fileOf(::GetStdHandle(STD_OUTPUT_HANDLE));
        case StandardStream::error: return fileOf(::GetStdHandle(STD_ERROR_HANDLE));
    }
    return noFile;
}

namespace {

// Console text with each line feed as CR LF.
bool writeConsoleTo(DWORD standardHandle, const char* bytes, std::size_t size) {
    const FileHandle console = fileOf(::GetStdHandle(standardHandle));
    char block[4096];
    std::size_t used = 0;
    for (std::size_t at = 0; at < size; ++at) {
        if (used + 2 > sizeof block) {
            if (!writeAll(console, block, used)) return false;
            used = 0;
        }
        if (bytes[at] == '\n') block[used++] = '\r';
        block[used++] = bytes[at];
    }
    return writeAll(console, block, used);
}

}  // namespace

bool writeConsole(const char* bytes, std::size_t size) { return writeConsoleTo(STD_OUTPUT_HANDLE, bytes, size); }

bool writeErrorConsole(const char* bytes, std::size_t size) {
    return writeConsoleTo(STD_ERROR_HANDLE, bytes, size);
}

void forgetFailure() { ::SetLastError(ERROR_SUCCESS); }

void failAsFolder() { ::SetLastError(ERROR_ACCESS_DENIED); }

std::string lastFailure() {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SUCCESS) return {};
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view words(text, length);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) {
        words.remove_suffix(1);
    }
    std::string reason = words.empty() ? "error " + std::to_string(error) : utf8(words);
    ::LocalFree(text);
    return reason;
}

std::int64_t read(FileHandle file, char* into, std::size_t size) {
    DWORD got = 0;
    if (::ReadFile(handleOf(file), into, static_cast<DWORD>(std::min(size, largestTransfer)), &got, nullptr)) {
        return got;
    }
    // A pipe whose writer has closed it has ended.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool isTerminal(FileHandle file) {
    DWORD mode = 0;
    return ::GetConsoleMode(handleOf(file), &mode) != 0;
}

bool sameFile(FileHandle first, FileHandle second) {
    // A console has no file identity; two console handles share one window.
    if (isTerminal(first) && isTerminal(second)) return true;
    BY_HANDLE_FILE_INFORMATION firstInfo{};
    BY_HANDLE_FILE_INFORMATION secondInfo{};
    return ::GetFileInformationByHandle(handleOf(first), &firstInfo) != 0 &&
           ::GetFileInformationByHandle(handleOf(second), &secondInfo) != 0 &&
           firstInfo.dwVolumeSerialNumber == secondInfo.dwVolumeSerialNumber &&
           firstInfo.nFileIndexHigh == secondInfo.nFileIndexHigh && firstInfo.nFileIndexLow == secondInfo.nFileIndexLow;
}

bool seekToStart(FileHandle file) { return ::SetFilePointerEx(handleOf(file), {}, nullptr, FILE_BEGIN) != 0; }

std::int64_t regularFileSize(FileHandle file) {
    LARGE_INTEGER size{};
    if (::GetFileType(handleOf(file)) != FILE_TYPE_DISK || !::GetFileSizeEx(handleOf(file), &size)) return -1;
    return size.QuadPart;
}

bool writeAll(FileHandle file, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD put = 0;
        if (!::WriteFile(handleOf(file), bytes, static_cast<DWORD>(std::min(size, largestTransfer)), &put, nullptr) ||
            put == 0) {
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

Input openInput(const char* path) {
    Input input;
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (std::string_view(path) == "-") {
        const HANDLE process = ::GetCurrentProcess();
        if (!::DuplicateHandle(process, ::GetStdHandle(STD_INPUT_HANDLE), process, &opened, 0, FALSE,
                               DUPLICATE_SAME_ACCESS)) {
            return input;
        }
    } else {
        const std::wstring widePath = wide(path);
        if (widePath.empty()) return input;
        opened = openExisting(widePath, GENERIC_READ);
    }
    File file(fileOf(opened));
    if (!file.isOpen()) return input;
    // A file that does not say which it is (wine's standard input from a
    // file, for one) is read once, like a pipe.
    const std::optional<BY_HANDLE_FILE_INFORMATION> information =
        ::GetFileType(opened) == FILE_TYPE_DISK ? informationOf(opened) : std::nullopt;
    if (information) {
        if (isFolder(*information)) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return input;
        }
        LARGE_INTEGER position{};
        input.identity = identityOf(*information);
        input.readableTwice = ::SetFilePointerEx(opened, {}, &position, FILE_CURRENT) && position.QuadPart == 0;
    }
    input.file = std::move(file);
    return input;
}

std::optional<FileIdentity> regularFileIdentity(FileHandle file) {
    const HANDLE handle = handleOf(file);
    if (::GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = informationOf(handle);
    if (!information || isFolder(*information)) return std::nullopt;
    return identityOf(*information);
}

ScratchFolder scratchFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    const std::string path = length == 0 || length > MAX_PATH ? std::string() : utf8({folder, length});
    for (const char* variable : {"TMP", "TEMP"}) {
        if (!environmentVariable(variable).empty()) return {path, variable};
    }
    return {path, ""};
}

File openScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(folder, L"qlb", 0, path) == 0) return File();
    // Gone once closed, however the process ends.
    File scratch(fileOf(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr)));
    // GetTempFileNameW made the file already.
    if (!scratch.isOpen()) ::DeleteFileW(path);
    return scratch;
}

const std::string_view pathSeparators = "\\/:";

FileSystem& systemFileSystem() {
    static SystemFiles files;
    return files;
}

const bool buildsLinuxPrograms = false;
const std::string_view win32LinkerCommand = "gcc";

std::string absolutePath(std::string_view path) {
    const std::wstring widePath = wide(path);
    if (widePath.empty()) return {};
    const DWORD size = ::GetFullPathNameW(widePath.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(widePath.c_str(), size, full.data(), nullptr));
    std::string absolute = utf8(full);
    std::replace(absolute.begin(), absolute.end(), '\\', '/');
    return absolute;
}

std::string environmentVariable(const char* name) {
    const std::wstring wideName = wide(name);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
    return utf8(value);
}

CommandRun runCommand(std::span<const std::string> command, const std::string& folder) {
    // Completed from the current folder, which the command does not share.
    const std::wstring program = wide(absolutePath(utf8(programFile(wide(command.front())))));
    if (program.empty()) return CommandRun::notStarted;
    std::wstring line;
    for (const std::string& word : command) appendQuoted(line, wide(word));

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const File nothing(fileOf(::CreateFileW(L"NUL", GENERIC_READ, shareAll, &inherited, OPEN_EXISTING, 0, nullptr)));
    const File output = inheritedCopy(::GetStdHandle(STD_OUTPUT_HANDLE));
    const File errors = inheritedCopy(::GetStdHandle(STD_ERROR_HANDLE));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handleOf(nothing.handle());
    startup.hStdOutput = handleOf(output.handle());
    startup.hStdError = handleOf(errors.handle());

    // Started held, and let go once it is in a job of its own, so that the
    // processes it starts are in the job too.
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return CommandRun::notStarted;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    PROCESS_INFORMATION started{};
    {
        const std::lock_guard<std::mutex> held(commandLock);
        if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                              wide(folder).c_str(), &startup, &started)) {
            ::CloseHandle(job);
            return CommandRun::notStarted;
        }
        ::AssignProcessToJobObject(job, started.hProcess);
        runningProcess = started.hProcess;
        runningJob = job;
        ::ResumeThread(started.hThread);
        ::CloseHandle(started.hThread);
    }
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(started.hProcess, &status);
    {
        const std::lock_guard<std::mutex> held(commandLock);
        runningProcess = nullptr;
        runningJob = nullptr;
    }
    ::CloseHandle(started.hProcess);
    ::CloseHandle(job);  // and with it whatever the command left running
    return status == 0 ? CommandRun::succeeded : CommandRun::failed;
}

}  // namespace quelbrin::platform
