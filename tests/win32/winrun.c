/* winrun FILE: starts the command line held in FILE (UTF-8) as a new process, prints "pid=N"
   with its process id, waits for it and prints "exit=0xXXXXXXXX" with the 32-bit exit code that Windows reports for it (under Wine the
   caller's own exit status keeps only the low 8 bits). The command line travels in a file so that
   no Unix-side character set conversion touches it: the program receives its arguments in the
   Windows code page, as from any Windows caller. Its standard streams are ours. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: winrun FILE\n");
        return 125;
    }
    FILE *in = fopen(argv[1], "rb");
    if (!in) {
        fprintf(stderr, "winrun: cannot read %s\n", argv[1]);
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
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessW(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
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
