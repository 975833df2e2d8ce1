// Stands in for nasm and gcc in the tests of -exe under wine, named after the
// one it replaces. It writes its arguments, as the C runtime's parsing of
// its command line gives them, to the file that QUELBRIN_FAKE_LOG names, one
// per line in UTF-8 with an empty line after the last. Then it copies its
// input (the first argument that ends in ".asm" or ".o") to the file after
// "-o".
// When QUELBRIN_FAKE_FAIL names it, it prints "fake NAME fails" and exits
// with 1 instead; when QUELBRIN_FAKE_HANG names it, it creates its output
// empty and waits for ever.

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t value[512];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 512);
    return length < 512 ? std::wstring(value, length) : std::wstring();
}

std::string utf8(const std::wstring& text) {
    const int size = static_cast<int>(text.size());
    std::string converted(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0,
                                                                         nullptr, nullptr)),
                          '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, converted.data(), static_cast<int>(converted.size()), nullptr,
                          nullptr);
    return converted;
}

void write(HANDLE file, const std::string& text) {
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The program's own name without its folder and extension.
std::wstring ownName() {
    wchar_t path[MAX_PATH];
    std::wstring name(path, ::GetModuleFileNameW(nullptr, path, MAX_PATH));
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return name.substr(0, name.rfind(L'.'));
}

bool endsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* const arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const std::vector<std::wstring> words(arguments, arguments + count);
    const std::wstring name = ownName();

    const std::wstring log = variable(L"QUELBRIN_FAKE_LOG");
    if (!log.empty()) {
        const HANDLE file = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string lines = utf8(name) + "\n";
        for (std::size_t index = 1; index < words.size(); ++index) lines += utf8(words[index]) + "\n";
        write(file, lines + "\n");
        ::CloseHandle(file);
    }
    if (variable(L"QUELBRIN_FAKE_FAIL") == name) {
        write(::GetStdHandle(STD_OUTPUT_HANDLE), "fake " + utf8(name) + " fails\r\n");
        return 1;
    }

    std::wstring input;
    std::wstring output;
    for (std::size_t index = 1; index < words.size(); ++index) {
        if (words[index] == L"-o" && index + 1 < words.size()) output = words[index + 1];
        if (input.empty() && (endsWith(words[index], L".asm") || endsWith(words[index], L".o"))) input = words[index];
    }
    if (variable(L"QUELBRIN_FAKE_HANG") == name) {
        ::CloseHandle(::CreateFileW(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        for (;;) ::Sleep(INFINITE);
    }
    return input.empty() || output.empty() || !::CopyFileW(input.c_str(), output.c_str(), FALSE) ? 2 : 0;
}
