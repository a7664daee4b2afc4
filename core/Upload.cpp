/*
 * Upload.cpp - client of the log-collection service.
 *
 * One call sends one block of diagnostic data as an HTTP/1.1 POST over a
 * plain TCP connection, logs what the service answers and forgets it; the
 * caller learns nothing of the outcome and nothing is retried or stored.
 *
 * The service's default host name, its fall-back IPv4 address, the default
 * port and the bearer token come from the product section of the
 * configuration file (keys in COMImageProcess.h). The token is sent in the
 * Authorization line and never written to the log. Host names resolve
 * through getaddrinfo (IPv4). Each call has its own buffer and socket.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/COMImageProcess.h"
#include "core/Public.h"

// Checks the caller's input, cleans the two names for use in a URL, and builds header and body in
// one zeroed block that also holds the response area. Settings are read once per call and the same
// copy serves both the Host line and the connection, so the two follow one choice of destination:
// a valid address from the caller, else the configured service. The transport step then connects,
// sends and reads on the calling thread, and the block is freed after it returns. Failures end in
// a log line.
static constexpr const char kLogSource[] = "ZentuManager";

namespace {

constexpr const char kIniFile[] = "Quenderlux.ini";
constexpr uint16_t kDefaultPort = 18080;
constexpr size_t kSettingMax = 100;   // longest host name or token taken from the configuration
constexpr int kRecvAttempts = 5;
constexpr size_t kRecvArea = 1024;
// Room for the header apart from the two cleaned names, which are counted separately. With a host
// and a token of 100 characters each the rest comes to about 440 bytes; longer fixed text or a
// larger kSettingMax needs a larger reserve.
constexpr size_t kHeaderReserve = 512;

// Holds the whole header line, field name included, but no line end; the header builder adds that.
constexpr const char kUserAgent[] =
    "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10.12; rv:53.0) Gecko/20100101 Firefox/53.0";

// The initial values mean "not configured": an empty host, no fall-back address, the default port
// and an empty token. A setting that is absent or refused leaves its field as it is here.
struct UploadSettings {
    char host[kSettingMax + 1] = "";
    uint8_t fallback[4] = {};
    bool hasFallback = false;
    uint16_t port = kDefaultPort;
    char token[kSettingMax + 1] = "";
};

// The configuration reader keeps process-wide caches without a lock; the
// client's own reads are serialised so that overlapping uploads are safe.
std::mutex SettingsLock;

// A value that could end a header line or break the request is not used.
bool IsHeaderSafe(const char *s) {
    // Refuses blanks, control characters, DEL and bytes from 0x80 up, so a carriage return or line
    // feed cannot pass. An empty string passes.
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) <= 0x20 || static_cast<unsigned char>(*s) >= 0x7F) return false;
    return true;
}

// Reads one text setting and writes out only on success, so the caller's initial value survives a
// failed read. cap counts the terminating zero: a cap of 101 accepts 100 characters, and a longer
// value is refused rather than cut.
bool ReadText(const char *key, char *out, size_t cap) {
    char value[260] = "";
    int32_t size = sizeof value;
    if (ReadScannerSettings(kIniFile, "", key, value, &size, 's') != 0) return false;
    if (strlen(value) > cap - 1 || !IsHeaderSafe(value)) {
        // Names the key but not the value, because the value may be the token.
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] setting %s is not usable\n", kLogSource, __LINE__, key);
        return false;
    }
    snprintf(out, cap, "%s", value);
    return true;
}

// Takes all the settings under one hold of the lock and returns them by value, so the later
// network steps run without it. The results of the host and token reads are not needed: an empty
// field already tells of a failure.
UploadSettings ReadUploadSettings() {
    UploadSettings s;
    std::lock_guard<std::mutex> hold(SettingsLock);
    ReadText(QXKEY_UPLOAD_HOST, s.host, sizeof s.host);
    ReadText(QXKEY_UPLOAD_TOKEN, s.token, sizeof s.token);
    char address[kSettingMax + 1] = "";
    if (ReadText(QXKEY_UPLOAD_ADDRESS, address, sizeof address))
        s.hasFallback = Zentu_ParseIPv4(address, s.fallback) == 4;
    // size states the four bytes of port. A value outside 1 to 65535 is ignored and the default
    // stays, which also keeps the cast to 16 bits from changing the number.
    int32_t port = 0, size = 4;
    if (ReadScannerSettings(kIniFile, "", QXKEY_UPLOAD_PORT, &port, &size, 'i') == 0 && port > 0 && port <= 65535)
        s.port = static_cast<uint16_t>(port);
    return s;
}

// Sends all bytes, completing short sends; the total sent, or -1.
ssize_t SendAll(int fd, const uint8_t *p, size_t n) {
    size_t done = 0;
    while (done < n) {
        // send may take only part of the data, so each round continues at done. MSG_NOSIGNAL turns
        // a connection closed by the peer into an error return; without it the SIGPIPE signal
        // could end the process.
        const ssize_t r = send(fd, p + done, n - done, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, since repeating it could loop without progress.
        if (r <= 0) return -1;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

// Shortens a pointer to its low 32 bits to match the %x of the log lines; the result is for
// display and cannot be turned back into a pointer on a 64-bit platform.
unsigned Low32(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// Drops every character other than ASCII letters, digits, '-', '.' and '_', so nothing in the
// result needs escaping in the query: "my log/1.txt" becomes "mylog1.txt". The result is never
// longer than src, so dst needs strlen(src) + 1 bytes. A null src gives an empty string.
void Zentu_SanitizeName(const char *src, char *dst) {
    if (dst == nullptr) return;
    size_t n = 0;
    for (const char *s = src; s && *s; ++s) {
        const char c = *s;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
            c == '_')
            dst[n++] = c;
    }
    dst[n] = '\0';
}

// Returns 4, the address length, or 0 for text that is null, empty or refused; callers use the
// result as both length and success flag. out is written only on success, with the first number in
// out[0], which is network byte order.
int32_t Zentu_ParseIPv4(const char *text, uint8_t out[4]) {
    if (text == nullptr || out == nullptr || text[0] == '\0' || strlen(text) >= 17) return 0;
    uint8_t parts[4] = {};
    int dots = 0;
    unsigned part = 0;
    for (const char *p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            part = part * 10 + static_cast<unsigned>(*p - '0');
            // Checked after each digit, so part cannot overflow however many digits follow.
            if (part > 255) return 0;
        } else if (*p == '.') {
            // A fourth point is refused before the store, which keeps dots within the array.
            if (dots == 3) return 0;
            parts[dots++] = static_cast<uint8_t>(part);
            part = 0;
        } else {
            return 0;
        }
    }
    if (dots != 3) return 0;
    parts[3] = static_cast<uint8_t>(part);
    memcpy(out, parts, 4);
    return 4;
}

// The transport step: connects to the caller's address or the configured
// service, sends the request and logs the answer.
static void Zentu_SendRequest(const uint8_t *pSend, size_t nSend, uint8_t *pRecv, size_t nRecvMax,
                              const uint8_t *pAddress, int32_t nAddressLen, uint16_t port,
                              const UploadSettings &settings) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The caller's port is used only along with the caller's address; the configured service takes
    // settings.port instead.
    if (nAddressLen > 0 && pAddress != nullptr) {
        memcpy(&to.sin_addr, pAddress, 4);
        to.sin_port = htons(port);
    } else {
        if (settings.host[0] == '\0' && !settings.hasFallback) {
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] no service host or address configured, nothing sent\n",
                          kLogSource, __LINE__);
            return;
        }
        bool resolved = false;
        if (settings.host[0] != '\0') {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            // No service name is passed, so only the address of the first result is taken and the
            // port is set below. The address is copied out before the list is freed.
            if (getaddrinfo(settings.host, nullptr, &hints, &found) == 0 && found != nullptr) {
                to.sin_addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
                resolved = true;
            }
            if (found) freeaddrinfo(found);
        }
        // Reached both when the lookup fails and when no host is configured but a fall-back
        // address is.
        if (!resolved) {
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] gethostbyname failed, use default ip\n", kLogSource, __LINE__);
            if (!settings.hasFallback) {
                WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] no fall-back address configured, nothing sent\n",
                              kLogSource, __LINE__);
                return;
            }
            memcpy(&to.sin_addr, settings.fallback, 4);
        }
        to.sin_port = htons(settings.port);
    }

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] socket failed: %d\n", kLogSource, __LINE__, errno);
        return;
    }
    if (connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] connect failed: %d\n", kLogSource, __LINE__, errno);
        close(fd);
        return;
    }
    const ssize_t sent = SendAll(fd, pSend, nSend);
    if (sent < 0) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] send failed: %d\n", kLogSource, __LINE__, errno);
        close(fd);
        return;
    }
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] bytes sent: %d\n", kLogSource, __LINE__, static_cast<int>(sent));
    // The first data to arrive ends the loop, so at most one read of the answer is logged. An
    // error is tried again, up to kRecvAttempts reads in all.
    for (int attempt = 0; attempt < kRecvAttempts; ++attempt) {
        const ssize_t got = recv(fd, pRecv, nRecvMax, 0);
        if (got > 0) {
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] bytes received: %d\n", kLogSource, __LINE__, static_cast<int>(got));
            // The received bytes carry no terminating zero of their own, so the precision limits
            // the print to got bytes.
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] response: %.*s\n\n", kLogSource, __LINE__, static_cast<int>(got),
                          reinterpret_cast<const char *>(pRecv));
            break;
        }
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] recv failed: %d (%d)\n", kLogSource, __LINE__, got < 0 ? errno : 0,
                      attempt);
        if (got == 0) break;   // the service closed the connection
    }
    close(fd);
}

void Zentu_UploadData(const unsigned char *pBody, int32_t BodyLen, const char *szLog, const char *szFile,
                      const char *szIP, uint16_t port) {
    QXLOG(QXLOG_L1, "In\n");
    if (pBody == nullptr || BodyLen < 0 || szLog == nullptr || szFile == nullptr) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] input check failed\n", kLogSource, __LINE__);
        return;
    }
    uint8_t address[4] = {};
    // Text that does not parse, a null szIP included, gives length 0 and so selects the configured
    // service.
    const int32_t addressLen = Zentu_ParseIPv4(szIP, address);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] pBody = 0x%x, BodyLen = %d, szLog = 0x%x, szFile = 0x%x, szIP = %s\n",
                  kLogSource, __LINE__, Low32(pBody), BodyLen, Low32(szLog), Low32(szFile),
                  addressLen == 4 ? szIP : "DEFAULT");

    // Working buffer: request (header + body), response, cleaned log type,
    // cleaned file name.
    const size_t body = static_cast<size_t>(BodyLen);
    // Each checked sum stays empty once an earlier one overflowed, and an empty bufSize ends as an
    // allocation failure. Example: a body of 10 bytes with names "a" and "b.txt" gives nLog 2,
    // nFile 6, names 8, a request area of 10 + 8 + 512 = 530 and a block of 530 + 1024 + 8 = 1562
    // bytes.
    const auto nLog = qxAddSize(strlen(szLog), 1);
    const auto nFile = qxAddSize(strlen(szFile), 1);
    const auto names = nLog && nFile ? qxAddSize(*nLog, *nFile) : std::nullopt;
    const auto requestArea = names ? qxAddSize(body, *names + kHeaderReserve) : std::nullopt;
    const auto bufSize = requestArea ? qxAddSize(*requestArea, kRecvArea + *names) : std::nullopt;
    auto *buffer = bufSize ? static_cast<uint8_t *>(AllocateMemory(nullptr, *bufSize, QXMEM_ZERO)) : nullptr;
    if (buffer == nullptr) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] allocation failed\n", kLogSource, __LINE__);
        return;
    }
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] pBuffer = 0x%x, BufSize = %d\n", kLogSource, __LINE__, Low32(buffer),
                  static_cast<int>(*bufSize));
    uint8_t *request = buffer;
    // The parts lie end to end in the order of the sums above; in that example the response starts
    // at 530, cleanLog at 1554 and cleanFile at 1556.
    uint8_t *response = request + *requestArea;
    char *cleanLog = reinterpret_cast<char *>(response + kRecvArea);
    char *cleanFile = cleanLog + *nLog;
    Zentu_SanitizeName(szLog, cleanLog);
    Zentu_SanitizeName(szFile, cleanFile);

    const UploadSettings settings = ReadUploadSettings();
    // Must select the same destination as Zentu_SendRequest, or the Host line would name another
    // server than the one connected to.
    const bool toCaller = addressLen == 4 && szIP != nullptr;
    char fallbackText[16] = "";
    if (settings.hasFallback)
        snprintf(fallbackText, sizeof fallbackText, "%u.%u.%u.%u", settings.fallback[0], settings.fallback[1],
                 settings.fallback[2], settings.fallback[3]);
    // A configured host name stays in the Host line even when its lookup later fails and the
    // connection goes to the fall-back address.
    const char *host = toCaller ? szIP : (settings.host[0] ? settings.host : fallbackText);
    const unsigned hostPort = toCaller ? port : settings.port;

    // The header, each piece written within the room left.
    char *header = reinterpret_cast<char *>(request);
    // The body's share is set aside first, so a header that fits cannot push the body into the
    // response area.
    const size_t headerRoom = *requestArea - body;
    size_t used = 0;
    bool fits = true;
    auto text = [&](const char *piece) {
        const size_t n = strlen(piece);
        // A piece must leave at least one byte free, so used stays below headerRoom and the
        // subtraction cannot wrap. After one refusal all later pieces are skipped too, and the
        // single test of fits after the last piece is enough.
        if (!fits || n >= headerRoom - used) {
            fits = false;
            return;
        }
        memcpy(header + used, piece, n);
        used += n;
    };
    auto number = [&](long long v) {
        char digits[24];
        snprintf(digits, sizeof digits, "%lld", v);
        text(digits);
    };
    text("POST /debug/uploadlog?");
    text("logtype=");
    text(cleanLog);
    text("&filename=");
    text(cleanFile);
    text(" HTTP/1.1\r\n");
    text("Host: ");
    text(host);
    text(":");
    number(hostPort);
    text("\r\n");
    text("Authorization: Bearer ");
    text(settings.token);
    text("\r\n");
    text(kUserAgent);
    text("\r\n");
    text("Content-Type: text/plain\r\n");
    text("Content-length: ");
    // The length announced is that of the body alone, which follows the blank line directly.
    number(BodyLen);
    text("\r\n\r\n");
    if (!fits) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] request header does not fit, nothing sent\n", kLogSource, __LINE__);
        FreeMemory(buffer);
        QXLOG(QXLOG_L1, "Out\n");
        return;
    }
    // A length of 0 is valid and sends the header alone, though pBody must still not be null.
    if (body) memcpy(request + used, pBody, body);
    const size_t nSend = used + body;

    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] pSend = 0x%x, nSend = %d, nMax = %d, pRecv = 0x%x, nRecv = %d\n",
                  kLogSource, __LINE__, Low32(request), static_cast<int>(nSend), static_cast<int>(*requestArea),
                  Low32(response), static_cast<int>(kRecvArea));
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] before: szLog = %s, szFile = %s\n", kLogSource, __LINE__, szLog, szFile);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] pLog = 0x%x, strLog = %s, nLog = %d, pFile = 0x%x, strFile = %s, nFile = %d\n",
                  kLogSource, __LINE__, Low32(cleanLog), cleanLog, static_cast<int>(*nLog), Low32(cleanFile), cleanFile,
                  static_cast<int>(*nFile));
    Zentu_SendRequest(request, nSend, response, kRecvArea, address, addressLen, port, settings);
    FreeMemory(buffer);
    QXLOG(QXLOG_L1, "Out\n");
}

// The exported C entry. It catches every C++ exception, so none crosses into a caller that may not
// be C++, and reports it in the log alone.
extern "C" QX_API void Zentu_UploadData_Interface(const unsigned char *pBody, int32_t BodyLen, const char *szLog,
                                                  const char *szFile, const char *szIP, int32_t port) {
    static constexpr const char kInterface[] = "Interface";
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Zentu_UploadData_Interface In\n", kInterface, __LINE__, __func__);
    try {
        Zentu_UploadData(pBody, BodyLen, szLog, szFile, szIP, static_cast<uint16_t>(port & 0xFFFF));
    } catch (...) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!! Upload failed.\n", kInterface, __LINE__, __func__);
    }
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Zentu_UploadData_Interface out\n", kInterface, __LINE__, __func__);
}
