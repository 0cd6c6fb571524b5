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

// Added after the lines above, never in their place: how a convert ended,
// and what became of links handed over while the window runs.
inline constexpr std::string_view kReasonUnknown =
    "\xD4\xAD\xD2\xF2\xB2\xBB\xC3\xF7";  // 原因不明
inline constexpr std::string_view kStoppedDonePrefix =
    "\xD2\xD1\xCD\xEA\xB3\xC9";  // 已完成
inline constexpr std::string_view kStoppedRemaining =
    "\xCC\xF5\xA3\xAC\xCA\xA3\xD3\xE0";  // 条，剩余
inline constexpr std::string_view kStoppedEnd =
    "\xCC\xF5\xCE\xB4\xD7\xAA\xBB\xBB......";  // 条未转换......
inline constexpr std::string_view kConvertCountPrefix =
    "\xD7\xAA\xBB\xBB\xB3\xC9\xB9\xA6";  // 转换成功
inline constexpr std::string_view kConvertCountFailed =
    "\xCC\xF5\xA3\xAC\xCA\xA7\xB0\xDC";  // 条，失败
inline constexpr std::string_view kRowsEnd =
    "\xCC\xF5......";  // 条......
inline constexpr std::string_view kNothingToConvertEmpty =
    "\xC1\xD0\xB1\xED\xD6\xD0\xC3\xBB\xD3\xD0\xB5\xD8\xD6\xB7\xA3\xBA\xCF\xC8\xD5\xB3\xCC\xF9\xBA\xAC\xD3\xD0\xB5\xD8\xD6\xB7\xB5\xC4\xCE\xC4\xB1\xBE\xA3\xAC\xD4\xD9\xB0\xB4\xA1\xB0\xC9\xB8\xD1\xA1\xA1\xB1......";  // 列表中没有地址：先粘贴含有地址的文本，再按“筛选”......
inline constexpr std::string_view kNothingToConvert =
    "\xC3\xBB\xD3\xD0\xD0\xE8\xD2\xAA\xD7\xAA\xBB\xBB\xB5\xC4\xB5\xD8\xD6\xB7\xA3\xBA\xC1\xD0\xB1\xED\xD6\xD0\xB5\xC4\xD0\xD0\xB6\xBC\xD2\xD1\xD7\xAA\xBB\xBB\xA3\xBB\xD0\xC2\xB5\xC4\xB5\xD8\xD6\xB7\xC7\xEB\xCF\xC8\xB0\xB4\xA1\xB0\xC9\xB8\xD1\xA1\xA1\xB1......";  // 没有需要转换的地址：列表中的行都已转换；新的地址请先按“筛选”......
inline constexpr std::string_view kArrivedPrefix =
    "\xCA\xD5\xB5\xBD\xB5\xD8\xD6\xB7";  // 收到地址
inline constexpr std::string_view kArrivedAdded =
    "\xCC\xF5\xA3\xAC\xD0\xC2\xBC\xD3\xC8\xEB\xC1\xD0\xB1\xED";  // 条，新加入列表
inline constexpr std::string_view kArrivedWhileConverting =
    "\xD5\xFD\xD4\xDA\xBD\xF8\xD0\xD0\xB5\xC4\xD7\xAA\xBB\xBB\xB2\xBB\xCA\xDC\xD3\xB0\xCF\xEC\xA3\xAC\xD0\xC2\xBC\xD3\xC8\xEB\xB5\xC4\xD0\xD0\xB5\xC8\xCF\xC2\xB4\xCE\xA1\xB0\xD7\xAA\xBB\xBB\xA1\xB1......";  // 正在进行的转换不受影响，新加入的行等下次“转换”......
inline constexpr std::string_view kArrivedNothing =
    "\xCA\xD5\xB5\xBD\xB5\xC4\xCE\xC4\xB1\xBE\xD6\xD0\xC3\xBB\xD3\xD0""bdhd\xBB\xF2qvod\xB5\xD8\xD6\xB7......";  // 收到的文本中没有bdhd或qvod地址......

}  // namespace linkmill
