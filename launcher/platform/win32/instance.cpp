// Windows: the single-instance mutex and command-line forwarding over DDE.
#include "../../common/bytes.h"
#include "../../common/threads.h"
#include "../platform.h"
#include "text.h"

#include <windows.h>
#include <ddeml.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrel::platform {

// ---- single instance and forwarding -----------------------------------------------------------

InstanceLock acquireInstanceLock(const std::string& name) {
    // The handle is never closed: the name stays taken until this process ends.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, wide(name).c_str());
    if (GetLastError() == ERROR_ALREADY_EXISTS) return InstanceLock::HeldElsewhere;
    return mutex ? InstanceLock::Acquired : InstanceLock::Failed;
}

namespace {

// DDE server state; written by the server thread before the service is registered, read only by
// its callback, which runs on the same thread.
const wchar_t* const commandLineText = L"COMMAND_LINE";
constexpr DWORD serverFlags =
    CBF_SKIP_ALLNOTIFICATIONS | CBF_FAIL_EXECUTES | CBF_FAIL_ADVISES | CBF_FAIL_SELFCONNECTIONS; // 0x3CD000
constexpr DWORD transactionTimeout = 500;                                                        // ms

DWORD serverInstance = 0;
HSZ commandLineTopic = nullptr;
HDDEDATA processIdData = nullptr;
DWORD serverProcessId = 0;
ForwardReceiver forwardReceiver = nullptr;

// Whether a string handle of a transaction names "COMMAND_LINE". DdeCmpStringHandles gives what
// comparing the handles gives on Windows, and stays right where the system re-creates the
// string's atom under another value between conversations.
bool isCommandLine(HSZ handle) { return handle && DdeCmpStringHandles(handle, commandLineTopic) == 0; }

// A poked command line in the core's text (UTF-8), up to and with its terminator when it has one.
// Ours arrive as UTF-16 (CF_UNICODETEXT); a peer that pokes CF_TEXT sends the ANSI code page.
std::string pokedText(UINT format, const std::vector<char>& block) {
    if (format == CF_UNICODETEXT) {
        std::wstring units(block.size() / sizeof(wchar_t), L'\0');
        std::memcpy(units.data(), block.data(), units.size() * sizeof(wchar_t));
        const std::size_t end = units.find(L'\0');
        std::string text = utf8(units.data(), end == std::wstring::npos ? units.size() : end);
        if (end != std::wstring::npos) text += '\0';
        return text;
    }
    const auto end = std::find(block.begin(), block.end(), '\0');
    std::string text = fromVmText(std::string(block.begin(), end));
    if (end != block.end()) text += '\0';
    return text;
}

HDDEDATA CALLBACK ddeServerCallback(UINT type, UINT format, HCONV /*conversation*/, HSZ topic, HSZ item,
                                    HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    switch (type) {
        case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(isCommandLine(topic)));
        case XTYP_REQUEST: return isCommandLine(topic) && isCommandLine(item) ? processIdData : nullptr;
        case XTYP_POKE:
            if (isCommandLine(topic) && isCommandLine(item) && data) {
                const DWORD size = DdeGetData(data, nullptr, 0, 0);
                std::vector<char> block(size);
                const DWORD got = size ? DdeGetData(data, reinterpret_cast<BYTE*>(block.data()), size, 0) : 0;
                block.resize(got);
                const std::string text = pokedText(format, block);
                if (!forwardReceiver(text.data(), text.size()))
                    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FBUSY));
            }
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
        default: return nullptr;
    }
}

HDDEDATA CALLBACK ddeClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    return nullptr;
}

// The DDE instance belongs to the thread that made it: its callback runs in this message loop.
void serveDde(const std::string& name) {
    if (DdeInitializeW(&serverInstance, ddeServerCallback, serverFlags, 0) == DMLERR_NO_ERROR) {
        HSZ service = DdeCreateStringHandleW(serverInstance, wide(name).c_str(), CP_WINUNICODE);
        commandLineTopic = DdeCreateStringHandleW(serverInstance, commandLineText, CP_WINUNICODE);
        serverProcessId = GetCurrentProcessId();
        unsigned char id[4];
        bytes::writeLe32(id, serverProcessId);
        processIdData =
            DdeCreateDataHandle(serverInstance, id, 4, 0, commandLineTopic, CF_TEXT, HDATA_APPOWNED);
        DdeNameService(serverInstance, service, nullptr, DNS_REGISTER);

        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        DdeUninitialize(serverInstance);
    }
}

} // namespace

bool startForwardServer(const std::string& name, ForwardReceiver received) {
    forwardReceiver = received;
    return startDetached([name] { serveDde(name); });
}

bool forwardToRunningInstance(const std::string& name, const char* payload, std::size_t size) {
    DWORD instance = 0;
    if (DdeInitializeW(&instance, ddeClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return false;
    HSZ service = DdeCreateStringHandleW(instance, wide(name).c_str(), CP_WINUNICODE);
    HSZ topic = DdeCreateStringHandleW(instance, commandLineText, CP_WINUNICODE);
    HCONV conversation = DdeConnect(instance, service, topic, nullptr);

    HDDEDATA answer = DdeClientTransaction(nullptr, 0, conversation, topic, CF_TEXT, XTYP_REQUEST,
                                           transactionTimeout, nullptr);
    if (answer && DdeGetData(answer, nullptr, 0, 0) == 4) {
        unsigned char id[4];
        DdeGetData(answer, id, 4, 0);
        const DWORD processId = bytes::readLe32(id);
        // Present from Windows 2000 on: looked up so that older systems still start.
        if (HMODULE user32 = LoadLibraryA("user32.dll")) {
            using AllowFunction = BOOL(WINAPI*)(DWORD);
            if (auto allow = reinterpret_cast<AllowFunction>(
                    reinterpret_cast<void*>(GetProcAddress(user32, "AllowSetForegroundWindow"))))
                allow(processId);
            FreeLibrary(user32);
        }
    }
    // The command line travels as UTF-16 in the same framing: lines ended by L'\n', then L'\0'.
    std::wstring units = wide(std::string(payload, size));
    DWORD result = 0;
    const HDDEDATA poked = DdeClientTransaction(
        reinterpret_cast<BYTE*>(units.data()), static_cast<DWORD>(units.size() * sizeof(wchar_t)),
        conversation, topic, CF_UNICODETEXT, XTYP_POKE, transactionTimeout, &result);
    if (conversation) DdeDisconnect(conversation);
    DdeUninitialize(instance);
    return poked != nullptr;
}

bool runDetached(const std::vector<std::string>&, std::intptr_t, void (*)(bool)) { return false; }

std::uint32_t currentProcessId() { return GetCurrentProcessId(); }

} // namespace kestrel::platform
