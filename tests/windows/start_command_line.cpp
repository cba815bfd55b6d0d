// start_command_line PROGRAM TAIL starts PROGRAM with the command line "PROGRAM" TAIL exactly as
// given, so that the program's own start-up splits TAIL as it does a line typed at the prompt.
// The program gets this process's standard handles; its exit code is this process's.
#include <string>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 125;
    std::string line = "\"" + std::string(argv[1]) + "\" " + argv[2];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process))
        return 126;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 126;
    ::GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
