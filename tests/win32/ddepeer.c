/* ddepeer: a DDE client of our own that talks to a running instance's server directly.
     ddepeer request SERVICE TOPIC ITEM        prints "size=N" and, for 4 bytes, "value=U" (LE)
     ddepeer poke SERVICE TOPIC ITEM TEXT [nul] pokes TEXT (escapes \n and \0 allowed), with a
                                               terminating NUL when "nul" is given; prints
                                               "ack=0xXXXX" (the transaction result) or "failed"
   Each transaction waits at most 10 s (a hang guard). Exit code 2 when no conversation could be made. */
#include <windows.h>
#include <ddeml.h>
#include <stdio.h>
#include <string.h>

static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conv, HSZ topic, HSZ item, HDDEDATA data,
                                  ULONG_PTR a, ULONG_PTR b) {
    (void)type;
    (void)format;
    (void)conv;
    (void)topic;
    (void)item;
    (void)data;
    (void)a;
    (void)b;
    return NULL;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: ddepeer request|poke SERVICE TOPIC ITEM [TEXT [nul]]\n");
        return 125;
    }
    DWORD instance = 0;
    if (DdeInitializeA(&instance, callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 125;
    HSZ service = DdeCreateStringHandleA(instance, argv[2], CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(instance, argv[3], CP_WINANSI);
    HSZ item = DdeCreateStringHandleA(instance, argv[4], CP_WINANSI);
    HCONV conv = DdeConnect(instance, service, topic, NULL);
    if (!conv) {
        printf("no conversation\n");
        return 2;
    }
    if (strcmp(argv[1], "request") == 0) {
        HDDEDATA answer = DdeClientTransaction(NULL, 0, conv, item, CF_TEXT, XTYP_REQUEST, 10000, NULL);
        if (!answer) {
            printf("failed\n");
        } else {
            unsigned char bytes[64];
            DWORD size = DdeGetData(answer, NULL, 0, 0);
            printf("size=%lu\n", (unsigned long)size);
            if (size == 4) {
                DdeGetData(answer, bytes, 4, 0);
                printf("value=%lu\n",
                       (unsigned long)(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (DWORD)bytes[3] << 24));
            }
        }
    } else if (argc >= 6) {
        char text[4096];
        size_t n = 0;
        for (const char* p = argv[5]; *p && n < sizeof text - 1; ++p) {
            if (p[0] == '\\' && p[1] == 'n') {
                text[n++] = '\n';
                ++p;
            } else if (p[0] == '\\' && p[1] == '0') {
                text[n++] = '\0';
                ++p;
            } else
                text[n++] = *p;
        }
        if (argc >= 7 && strcmp(argv[6], "nul") == 0) text[n++] = '\0';
        DWORD result = 0;
        HDDEDATA ok =
            DdeClientTransaction((BYTE*)text, (DWORD)n, conv, item, CF_TEXT, XTYP_POKE, 10000, &result);
        if (ok)
            printf("ack=0x%04lX\n", (unsigned long)(result & 0xFFFF));
        else
            printf("failed\n");
    }
    fflush(stdout);
    DdeDisconnect(conv);
    DdeUninitialize(instance);
    return 0;
}
