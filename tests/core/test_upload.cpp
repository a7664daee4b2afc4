// The log upload client against a loopback listener: the request byte for
// byte, the caller's address and the configured service, the cleaned query
// values, the refusals, and the token kept out of the debug log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "support/support.h"

namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10.12; rv:53.0) Gecko/20100101 Firefox/53.0";

// One-connection HTTP listener on 127.0.0.1 with an ephemeral port: reads
// one request (header and Content-length body) and answers it, or closes
// without answering.
class Listener {
public:
    explicit Listener(bool answer) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(fd_, 1);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, answer] { Serve(answer); });
    }
    ~Listener() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    std::string Request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }
    bool Connected() {
        stop_ = true;
        Request();
        return connected_;
    }

private:
    void Serve(bool answer) {
        pollfd p{fd_, POLLIN, 0};
        // A connection already queued is taken even when the test has
        // stopped waiting: the client's calls return only after connecting.
        for (int waited = 0; waited < 5000; waited += 50) {
            if (poll(&p, 1, 50) > 0) break;
            if (stop_) break;
        }
        if (!(p.revents & POLLIN)) return;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        connected_ = true;
        char buf[4096];
        for (;;) {
            const size_t end = request_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t cl = request_.find("Content-length: ");
                const size_t want = cl == std::string::npos ? 0 : std::stoul(request_.substr(cl + 16));
                if (request_.size() >= end + 4 + want) break;
            }
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request_.append(buf, static_cast<size_t>(n));
        }
        if (answer) {
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
        }
        close(c);
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    bool connected_ = false;
    std::string request_;
    std::thread thread_;
};

std::string Expected(const std::string &query, const std::string &hostPort, const std::string &token,
                     const std::string &body) {
    return "POST /debug/uploadlog?" + query + " HTTP/1.1\r\n" + "Host: " + hostPort + "\r\n" +
           "Authorization: Bearer " + token + "\r\n" + kUserAgent + "\r\n" + "Content-Type: text/plain\r\n" +
           "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Each test gets its own configuration file and debug log.
class Upload : public ::testing::Test {
protected:
    void Configure(const std::string &settings) {
        dir_ = qxtest::ScratchDir("upload");
        std::ofstream(dir_ + "/Quenderlux.ini") << "[Quenderlux]\n" << settings;
        SetQuenderluxINIPath(dir_.c_str());
        ReleaseIniCache();
        SetDebugLevelAndPath(static_cast<int32_t>(0x8000000Fu), dir_.c_str());
    }
    void TearDown() override {
        SetDebugLevelAndPath(0, "");
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        SetQuenderluxINIPath("");
        ReleaseIniCache();
    }
    std::string Log() { return qxtest::ReadFile(dir_ + "/DebugLog.Log"); }
    std::string dir_;
};

}  // namespace

TEST_F(Upload, RequestToTheCallersAddressByteForByte) {
    Configure("LogUploadToken=" + kToken + "\n");
    Listener service(true);
    const std::string body = "line one\nline two\n";
    Zentu_UploadData_Interface(reinterpret_cast<const unsigned char *>(body.data()), static_cast<int32_t>(body.size()),
                               "QuenderluxDeskewCropOnlyDetectAngle", "Mon_Mar_17_09_05_07_2025_QXDCODALOG.txt",
                               "127.0.0.1", service.port() | 0x70000);   // only the low 16 bits are the port
    const std::string port = std::to_string(service.port());
    EXPECT_EQ(service.Request(),
              Expected("logtype=QuenderluxDeskewCropOnlyDetectAngle&filename=Mon_Mar_17_09_05_07_2025_QXDCODALOG.txt",
                       "127.0.0.1:" + port, kToken, body));
    const std::string log = Log();
    EXPECT_NE(log.find("response: HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(log.find("Zentu_UploadData_Interface out"), std::string::npos);
    EXPECT_EQ(log.find(kToken), std::string::npos) << "the token never reaches the log";
    EXPECT_NE(log.find("strKeyName=LogUploadToken"), std::string::npos) << "the token was read through the log";
}

TEST_F(Upload, NamesAreCleanedAndAnEmptyBodySendsTheHeaderOnly) {
    Configure("");
    Listener service(true);
    const unsigned char none = 0;
    Zentu_UploadData_Interface(&none, 0, "log type/../x", " %/ ", "127.0.0.1", service.port());
    EXPECT_EQ(service.Request(), Expected("logtype=logtype..x&filename=", "127.0.0.1:" + std::to_string(service.port()),
                                          "", ""))
        << "no token configured: an empty token";
}

TEST_F(Upload, ConfiguredServiceWhenTheAddressIsNotUsable) {
    for (const char *ip : {"192.168.1.256", "1.2.3", "localhost", static_cast<const char *>(nullptr)}) {
        Listener service(true);
        Configure("LogUploadHost=localhost\nLogUploadPort=" + std::to_string(service.port()) +
                  "\nLogUploadToken=" + kToken + "\n");
        Zentu_UploadData_Interface(reinterpret_cast<const unsigned char *>("x"), 1, "a", "b", ip, 9);
        EXPECT_EQ(service.Request(),
                  Expected("logtype=a&filename=b", "localhost:" + std::to_string(service.port()), kToken, "x"))
            << (ip ? ip : "null");
        EXPECT_NE(Log().find("szIP = DEFAULT"), std::string::npos);
    }
}

TEST_F(Upload, FallBackAddressWithoutHostName) {
    Listener service(false);   // closes without answering
    Configure("LogUploadAddress=127.0.0.1\nLogUploadPort=" + std::to_string(service.port()) + "\n");
    Zentu_UploadData_Interface(reinterpret_cast<const unsigned char *>("y"), 1, "a", "b", nullptr, 0);
    EXPECT_EQ(service.Request(),
              Expected("logtype=a&filename=b", "127.0.0.1:" + std::to_string(service.port()), "", "y"));
    const std::string log = Log();
    EXPECT_NE(log.find("gethostbyname failed, use default ip"), std::string::npos);
    size_t fails = 0;
    for (size_t at = log.find("recv failed"); at != std::string::npos; at = log.find("recv failed", at + 1)) ++fails;
    EXPECT_EQ(fails, 1u) << "a service that closes without answering ends the call at the first 0";
}

TEST_F(Upload, NothingSentWithoutServiceOrWithBadInput) {
    Listener service(true);
    Configure("LogUploadPort=" + std::to_string(service.port()) + "\n");
    Zentu_UploadData_Interface(reinterpret_cast<const unsigned char *>("z"), 1, "a", "b", "300.1.1.1", 0);
    EXPECT_NE(Log().find("nothing sent"), std::string::npos);
    Zentu_UploadData_Interface(nullptr, 1, "a", "b", "127.0.0.1", service.port());
    Zentu_UploadData_Interface(reinterpret_cast<const unsigned char *>("z"), -1, "a", "b", "127.0.0.1", service.port());
    Zentu_UploadData_Interface(reinterpret_cast<const unsigned char *>("z"), 1, nullptr, "b", "127.0.0.1", service.port());
    size_t refused = 0;
    const std::string log = Log();
    for (size_t at = log.find("input check failed"); at != std::string::npos; at = log.find("input check failed", at + 1))
        ++refused;
    EXPECT_EQ(refused, 3u);
    EXPECT_FALSE(service.Connected());
}

TEST(UploadHelpers, ParseIPv4) {
    struct Case {
        const char *text;
        int32_t result;
        uint8_t bytes[4];
    };
    const Case cases[] = {
        {"192.168.1.20", 4, {192, 168, 1, 20}},
        {"10..0.1", 4, {10, 0, 0, 1}},
        {"0.0.0.0", 4, {0, 0, 0, 0}},
        {"192.168.1.256", 0, {}},
        {"256.1.1.1", 0, {}},
        {"4294967552.1.1", 0, {}},   // a part that wraps around 32 bits stays refused
        {"1.2.3", 0, {}},
        {"1.2.3.4.5", 0, {}},
        {"1.2.3.x", 0, {}},
        {"", 0, {}},
        {"1111.1111.1111.11", 0, {}},   // 17 characters
    };
    for (const auto &c : cases) {
        uint8_t out[4] = {9, 9, 9, 9};
        EXPECT_EQ(Zentu_ParseIPv4(c.text, out), c.result) << c.text;
        if (c.result == 4) EXPECT_EQ(memcmp(out, c.bytes, 4), 0) << c.text;
    }
    uint8_t out[4];
    EXPECT_EQ(Zentu_ParseIPv4(nullptr, out), 0);
}

TEST(UploadHelpers, SanitizeName) {
    char dst[64];
    Zentu_SanitizeName("a b/c%d_e-f.txt", dst);
    EXPECT_STREQ(dst, "abcd_e-f.txt");
    Zentu_SanitizeName("", dst);
    EXPECT_STREQ(dst, "");
    Zentu_SanitizeName(" /%?&=", dst);
    EXPECT_STREQ(dst, "");
}
