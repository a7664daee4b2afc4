/*
 * Upload.cpp - client of the log-collection service.
 */
#include "core/Public.h"

static constexpr const char kLogSource[] = "Public";

extern "C" QX_API void Zentu_UploadData_Interface(const unsigned char *pBody, int32_t BodyLen, const char *szLog,
                                                  const char *szFile, const char *szIP, int32_t port) {
    (void)pBody;
    (void)BodyLen;
    (void)szLog;
    (void)szFile;
    (void)szIP;
    (void)port;
    QXLOG(QXLOG_L1, "In\n");
    QXLOG(QXLOG_L1, "Out\n");
}
