// SPDX-License-Identifier: GPL-3.0-or-later
// The log's messages, in GBK, as the handlers and tasks write them after the
// stamp and "==>".
#pragma once

#include <string_view>

namespace linkmill {

inline constexpr std::string_view kLogReady =
    "\xB3\xF5\xCA\xBC\xBB\xAF\xCD\xEA\xB1\xCF......";  // 初始化完毕......
inline constexpr std::string_view kAnalysingAddress =
    "\xB7\xD6\xCE\xF6\xB5\xD8\xD6\xB7\xD6\xD0......";  // 分析地址中......
inline constexpr std::string_view kConvertStarted =
    "\xBF\xAA\xCA\xBC\xD7\xAA\xBB\xBB!!......";  // 开始转换!!......
inline constexpr std::string_view kFiltering =
    "\xD5\xFD\xD4\xF2\xC9\xB8\xD1\xA1\xD6\xD0......";  // 正则筛选中......
inline constexpr std::string_view kFiltered =
    "\xC9\xB8\xD1\xA1\xCD\xEA\xB1\xCF!!......";  // 筛选完毕!!......
inline constexpr std::string_view kFoundPrefix =
    "\xD5\xD2\xB5\xBD\xB5\xD8\xD6\xB7\xB9\xB2";                     // 找到地址共
inline constexpr std::string_view kFoundSuffix = "\xCC\xF5......";  // 条......
inline constexpr std::string_view kAnalysed =
    "\xB7\xD6\xCE\xF6\xCD\xEA\xB1\xCF!!......";  // 分析完毕!!......
inline constexpr std::string_view kDeepAnalysis =
    "\xC9\xEE\xB6\xC8\xB7\xD6\xCE\xF6\xD6\xD0......";  // 深度分析中......
inline constexpr std::string_view kDeepAnalysisFoundNothing =
    "\xC9\xEE\xB6\xC8\xB7\xD6\xCE\xF6\xCD\xEA\xB1\xCF\xA3\xAC\xCE\xB4\xD5\xD2\xB5\xBD\xB5\xD8"
    "\xD6\xB7......";  // 深度分析完毕，未找到地址......
inline constexpr std::string_view kPageUnreachable =
    "\xCE\xDE\xB7\xA8\xBB\xF1\xC8\xA1\xD2\xB3\xC3\xE6\xA3\xBA";  // 无法获取页面：
inline constexpr std::string_view kConverted =
    "\xD7\xAA\xBB\xBB\xCD\xEA\xB1\xCF!!......";  // 转换完毕!!......
inline constexpr std::string_view kConvertStopped =
    "\xD7\xAA\xBB\xBB\xD2\xD1\xCD\xA3\xD6\xB9......";  // 转换已停止......
inline constexpr std::string_view kConvertFailedPrefix =
    "\xD7\xAA\xBB\xBB\xCA\xA7\xB0\xDC";                                      // 转换失败
inline constexpr std::string_view kConvertFailedCount = "\xCC\xF5\xA3\xBA";  // 条：
inline constexpr std::string_view kLineEnd = "......";
// Followed by a service host that has kept a lookup waiting some seconds.
inline constexpr std::string_view kWaitingPrefix =
    "\xD5\xFD\xD4\xDA\xB5\xC8\xB4\xFD\xB7\xFE\xCE\xF1\xD3\xA6\xB4\xF0 ";  // 正在等待服务应答

}  // namespace linkmill
