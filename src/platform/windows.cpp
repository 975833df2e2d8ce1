// The Windows side of the platform seam. Paths are UTF-8 inside quelbrin and
// UTF-16 at the system's interface. Every file and the console are read and
// written through their handles as bytes, so nothing translates line ends;
// only console text gets each line feed as a carriage return and a line
// feed, as Windows programs print their text.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The temporary output's path and whether it exists. The console event
// handler runs on a thread of its own, so the lock keeps it from removing
// the file while it is being created or put in its place.
std::mutex temporaryLock;
std::wstring temporaryPath;
bool temporaryExists = false;

void removeTemporary() {
    const std::lock_guard<std::mutex> held(temporaryLock);
    if (temporaryExists) ::DeleteFileW(temporaryPath.c_str());
    temporaryExists = false;
}

// Ctrl-C, Ctrl-Break and a closing console window end the process once the
// handler returns FALSE, as they would without it; the temporary output
// goes first. The file is open for writing meanwhile, so it was opened for
// sharing with its deletion.
BOOL WINAPI onConsoleEvent(DWORD) {
    removeTemporary();
    return FALSE;
}

std::uint64_t nameSeed() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) ^
           static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40;
}

std::uint64_t mixed(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// Creates ".NAME.XXXXXX" beside `target` and records it for removal.
HANDLE createTemporary(const std::wstring& target) {
    const std::size_t separator = target.find_last_of(L"\\/:");
    const std::wstring folder = separator == std::wstring::npos ? L"" : target.substr(0, separator + 1);
    const std::wstring name = target.substr(folder.size(), 200);
    constexpr std::size_t randomLetters = 6;
    std::uint64_t state = nameSeed();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring path = folder + L"." + name + L".";
        const std::uint64_t random = mixed(state);
        for (std::size_t letter = 0; letter < randomLetters; ++letter) {
            path += L"abcdefghijklmnopqrstuvwxyz0123456789"[(random >> (8 * letter)) % 36];
        }
        const std::lock_guard<std::mutex> held(temporaryLock);
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            temporaryPath = std::move(path);
            temporaryExists = true;
            return file;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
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

void endNow(std::span<const std::string_view> lastWords, int status) {
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;) ::Sleep(INFINITE);  // another thread is ending the process
    }
    for (std::string_view words : lastWords) writeConsole(words.data(), words.size());
    removeTemporary();
    ::_exit(status);
}

bool writeConsole(const char* bytes, std::size_t size) {
    const FileHandle console = fileOf(::GetStdHandle(STD_OUTPUT_HANDLE));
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

std::int64_t read(FileHandle file, char* into, std::size_t size) {
    DWORD got = 0;
    if (::ReadFile(handleOf(file), into, static_cast<DWORD>(std::min(size, largestTransfer)), &got, nullptr)) {
        return got;
    }
    // A pipe whose writer has closed it has ended.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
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

unsigned usableProcessors() {
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask)) return 1;
    const int count = std::popcount(processMask);
    return count > 1 ? static_cast<unsigned>(count) : 1;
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
        if (isFolder(*information)) return input;
        LARGE_INTEGER position{};
        input.identity = identityOf(*information);
        input.readableTwice = ::SetFilePointerEx(opened, {}, &position, FILE_CURRENT) && position.QuadPart == 0;
    }
    input.file = std::move(file);
    return input;
}

File openScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(folder, L"qlb", 0, path) == 0) return File();
    // Gone once closed, however the process ends.
    return File(fileOf(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr)));
}

Output::~Output() {
    if (replaced_.empty()) return;
    file_.close();
    removeTemporary();
}

Output::Opened Output::open(const char* path, const std::optional<FileIdentity>& input) {
    const std::wstring target = wide(path);
    if (target.empty()) return Opened::cannotOpen;
    // Read attributes only, so that folders and devices open too.
    File existing(fileOf(openExisting(target, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS)));
    if (!existing.isOpen() && ::GetLastError() != ERROR_FILE_NOT_FOUND) return Opened::cannotOpen;
    if (existing.isOpen()) {
        if (::GetFileType(handleOf(existing.handle())) != FILE_TYPE_DISK) {
            file_ = File(fileOf(openExisting(target, GENERIC_WRITE)));
            return file_.isOpen() ? Opened::yes : Opened::cannotOpen;
        }
        const std::optional<BY_HANDLE_FILE_INFORMATION> information = informationOf(handleOf(existing.handle()));
        if (!information || isFolder(*information)) return Opened::cannotOpen;
        // Replacing the file takes what writing and deleting it take; a
        // read-only file, or one that another program holds, refuses that.
        if (!File(fileOf(openExisting(target, GENERIC_WRITE | DELETE))).isOpen()) return Opened::cannotOpen;
        if (input && identityOf(*information) == *input) return Opened::sameAsInput;
    }
    file_ = File(fileOf(createTemporary(target)));
    if (!file_.isOpen()) return Opened::cannotOpen;
    replaced_ = utf8(target);
    return Opened::yes;
}

bool Output::commit() {
    if (replaced_.empty()) return file_.close();
    const bool closed = file_.close();
    const std::lock_guard<std::mutex> held(temporaryLock);
    const std::wstring target = wide(replaced_);
    replaced_.clear();
    if (closed && ::MoveFileExW(temporaryPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        temporaryExists = false;
        return true;
    }
    ::DeleteFileW(temporaryPath.c_str());
    temporaryExists = false;
    return false;
}

}  // namespace quelbrin::platform
