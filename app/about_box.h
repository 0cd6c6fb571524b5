// SPDX-License-Identifier: GPL-3.0-or-later
// The about box of "意见反馈".
#pragma once

#include <QString>

#include "convert/converters.h"

class QWidget;

namespace linkmill {

// The program's name and version, its licence, its homepage (where feedback
// goes) and the service hosts this window converts with, one item a line.
QString AboutText(const ServiceHosts& hosts);

// The box with that text, modal for parent.
void ShowAboutBox(QWidget* parent, const ServiceHosts& hosts);

}  // namespace linkmill
