// The XLS writer: a BIFF8 "Workbook" stream of text and number cells and fills, in a compound file.
#pragma once

#include "core/files/vqn_Workbook.h"

#include <QByteArray>
#include <QString>

// Writes the workbook as an Excel 97 file (one compound-file stream "Workbook").
bool WriteBIFF8Workbook(const TWorkbook& AWorkbook, QByteArray& AData, QString* AError,
                        const TWorkbookProgress& AProgress = {});

// A compound file (version 3, 512-byte sectors) holding one stream; streams shorter than the
// mini-stream cutoff are padded to it, so no mini stream is needed.
QByteArray BuildCompoundFile(const QString& AStreamName, const QByteArray& AStream);
