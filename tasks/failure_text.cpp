// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/failure_text.h"

#include "text/text.h"

namespace linkmill {

namespace {

// Each reason is followed by a space and the host.
std::string_view FetchReason(FetchError error) {
  // Each error named here has its own reason text. kNone and kOther, like any value the switch
  // does not name, leave the switch and get the general text returned after it.
  switch (error) {
    case FetchError::kNoAddress:
      return "\xD5\xD2\xB2\xBB\xB5\xBD\xD6\xF7\xBB\xFA";  // 找不到主机
    case FetchError::kRefused:
      return "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3";  // 无法连接
    case FetchError::kConnectTimeout:
      return "\xC1\xAC\xBD\xD3\xB3\xAC\xCA\xB1";  // 连接超时
    case FetchError::kStalled:
      return "\xD3\xA6\xB4\xF0\xD6\xD0\xB6\xCF";  // 应答中断
    case FetchError::kTimedOut:
      return "\xD3\xA6\xB4\xF0\xB3\xAC\xCA\xB1";  // 应答超时
    case FetchError::kTooBig:
      return "\xD3\xA6\xB4\xF0\xB9\xFD\xB4\xF3";  // 应答过大
    case FetchError::kCutShort:
      return "\xD3\xA6\xB4\xF0\xB2\xBB\xCD\xEA\xD5\xFB";  // 应答不完整
    case FetchError::kUnsupportedScheme:
      return "\xB2\xBB\xD6\xA7\xB3\xD6\xB5\xC4\xB5\xD8\xD6\xB7";  // 不支持的地址
    case FetchError::kHttpStatus:
      return "\xB7\xFE\xCE\xF1\xC6\xF7\xD3\xA6\xB4\xF0";  // 服务器应答
    case FetchError::kCertificate:
      return "\xD6\xA4\xCA\xE9\xD1\xE9\xD6\xA4\xCA\xA7\xB0\xDC";  // 证书验证失败
    case FetchError::kTls:
      return "\xB0\xB2\xC8\xAB\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC";  // 安全连接失败
    case FetchError::kCaBundle:
      return "\xD6\xA4\xCA\xE9\xCE\xC4\xBC\xFE\xCE\xDE\xD0\xA7";  // 证书文件无效
    case FetchError::kReset:
      return "\xC1\xAC\xBD\xD3\xD6\xD0\xB6\xCF";  // 连接中断
    case FetchError::kNone:
    case FetchError::kOther:
      break;
  }
  return "\xCD\xF8\xC2\xE7\xB4\xED\xCE\xF3";  // 网络错误
}

}  // namespace

// The status is shown only for kHttpStatus, between the reason and the host. kHttpStatus with 404
// and host "example.com/a" gives the reason, " HTTP 404", a space, then "example.com/a"; any other
// error ignores status.
Text FetchFailureText(FetchError error, long status, std::string_view host) {
  Text text(FetchReason(error));
  if (error == FetchError::kHttpStatus) text += " HTTP " + IntToText(status);
  return ConcatText({text, " ", host});
}

// The address is shown as given, after the space carried inside the literal.
Text NotWebAddressText(std::string_view address) {
  return ConcatText(
      {"\xB2\xBB\xCA\xC7\xCD\xF8\xD2\xB3\xB5\xD8\xD6\xB7 ", address});  // 不是网页地址
}

// Four faults have a fixed text that names no host. kBadAnswer adds the failure's host and
// kUntrustedSocket its detail, each after a space inside the literal. kFetch, and any value not
// named, fall through to the fetch text.
Text ConvertFailureText(const ConvertFailure& failure) {
  switch (failure.fault) {
    case ConvertFault::kNoHash:
      return "\xC1\xB4\xBD\xD3\xD6\xD0\xC3\xBB\xD3\xD0\xB9\xFE\xCF\xA3";  // 链接中没有哈希
    case ConvertFault::kNoName:
      return "\xCE\xC4\xBC\xFE\xC3\xFB\xCE\xAA\xBF\xD5";  // 文件名为空
    case ConvertFault::kBadSize:
      return "\xB4\xF3\xD0\xA1\xCE\xDE\xD0\xA7";  // 大小无效
    case ConvertFault::kNotFound:
      return "\xB7\xFE\xCE\xF1\xCE\xDE\xB4\xCB\xBC\xC7\xC2\xBC";  // 服务无此记录
    case ConvertFault::kBadAnswer:
      return ConcatText({"\xB7\xFE\xCE\xF1\xD3\xA6\xB4\xF0\xCE\xDE\xD0\xA7 ",  // 服务应答无效
                         failure.host});
    case ConvertFault::kUntrustedSocket:
      return ConcatText({"\xCC\xD7\xBD\xD3\xD7\xD6\xC4\xBF\xC2\xBC\xB2\xBB\xBF\xC9\xD0\xC5 ",  // 套接字目录不可信
                         failure.detail});
    case ConvertFault::kFetch:
      break;
  }
  // Built from the failure's own fetch error, status and host, so a failed conversion reads like
  // any failed fetch, host included.
  return FetchFailureText(failure.fetch, failure.status, failure.host);
}

}  // namespace linkmill
