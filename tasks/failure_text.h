// SPDX-License-Identifier: GPL-3.0-or-later
// What went wrong, in plain Chinese (GBK), for the log and standard error.
#pragma once

#include <string_view>

#include "convert/converters.h"
#include "net/http_get.h"
#include "text/types.h"

namespace linkmill {

// Why a fetch from host failed, naming the host: "无法连接 127.0.0.1:8920".
Text FetchFailureText(FetchError error, long status, std::string_view host);

// Why an address of a file on this machine is not fetched: "不是网页地址 /tmp/a.html".
Text NotWebAddressText(std::string_view address);

// Why a conversion failed: "服务无此记录", "无法连接 127.0.0.1:8920" ...
Text ConvertFailureText(const ConvertFailure& failure);

}  // namespace linkmill
