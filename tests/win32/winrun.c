/* winrun [-n] FILE: starts the command line held in FILE (UTF-8) as a new process, prints "pid=N"
   with its process id, waits for it and prints "exit=0xXXXXXXXX" with the 32-bit exit code that Windows reports for it (under Wine the
   caller's own exit status keeps only the low 8 bits). The command line travels in a file so that
   no Unix-side character set conversion touches it: the program receives its arguments in the
   Windows code page, as from any Windows caller. Its standard streams are ours; with -n it gets
   none (as a GUI program started from a console). */
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    int noHandles = argc == 3 && strcmp(argv[1], "-n") == 0;
    if (argc != 2 && !noHandles) {
        fprintf(stderr, "usage: winrun [-n] FILE\n");
        return 125;
    }
    const char* name = argv[argc - 1];
    FILE* in = fopen(name, "rb");
    if (!in) {
        fprintf(stderr, "winrun: cannot read %s\n", name);
        return 125;
    }
    char utf8[32768];
    size_t n = fread(utf8, 1, sizeof utf8 - 1, in);
    fclose(in);
    while (n > 0 && (utf8[n - 1] == '\n' || utf8[n - 1] == '\r')) --n;
    utf8[n] = '\0';

    static wchar_t command[32768];
    if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, command, 32768)) return 125;

    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (!noHandles) {
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    if (!CreateProcessW(NULL, command, NULL, NULL, !noHandles, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "winrun: cannot start %s (error %lu)\n", utf8, GetLastError());
        return 126;
    }
    printf("pid=%lu\n", (unsigned long)process.dwProcessId);
    fflush(stdout);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit=0x%08lX\n", (unsigned long)code);
    fflush(stdout);
    return 0;
}
