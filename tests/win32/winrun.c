/* winrun PROGRAM [ARGUMENTS]: starts the rest of its own command line, unchanged, as a new process,
   waits for it and prints "exit=0xXXXXXXXX" with the 32-bit exit code that Windows reports for it
   (under Wine the caller's own exit status keeps only the low 8 bits). */
#include <windows.h>
#include <stdio.h>

int main(void)
{
    const char *line = GetCommandLineA();
    /* Skip this program's own path, quoted or not, and the blanks after it. */
    if (*line == '"') {
        ++line;
        while (*line && *line != '"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != ' ' && *line != '\t') ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;

    size_t n = strlen(line) + 1;
    char *command = HeapAlloc(GetProcessHeap(), 0, n);
    if (!command) return 125;
    memcpy(command, line, n);

    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    /* The program's standard streams are ours, so its standard error output can be read. */
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "winrun: cannot start %s (error %lu)\n", command, GetLastError());
        return 126;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit=0x%08lX\n", (unsigned long)code);
    fflush(stdout);
    return 0;
}
