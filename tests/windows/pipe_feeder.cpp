// Starts a program with its standard input the read end of a Windows pipe,
// writes a file's bytes into the write end and closes it, so that the
// program's last read fails with ERROR_BROKEN_PIPE as Windows ends a pipe
// (a pipe from the Linux side of wine never does). Ends with the program's
// exit status, or 100 when it could not be started.
//
// usage: pipe_feeder.exe INPUT_FILE PROGRAM [ARGUMENT...]  (arguments without blanks)

#include <windows.h>

#include <string>
#include <vector>

int wmain(int count, wchar_t** words) {
    if (count < 3) return 100;
    const HANDLE input = ::CreateFileW(words[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return 100;
    std::vector<char> bytes(1 << 20);
    DWORD size = 0;
    ::ReadFile(input, bytes.data(), static_cast<DWORD>(bytes.size()), &size, nullptr);
    ::CloseHandle(input);

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return 100;
    ::SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);

    std::wstring line = L"\"" + std::wstring(words[2]) + L"\"";
    for (int index = 3; index < count; ++index) line += L" " + std::wstring(words[index]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(words[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        return 100;
    }
    ::CloseHandle(readEnd);
    DWORD written = 0;
    ::WriteFile(writeEnd, bytes.data(), size, &written, nullptr);
    ::CloseHandle(writeEnd);
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 100;
    ::GetExitCodeProcess(started.hProcess, &status);
    return static_cast<int>(status);
}
