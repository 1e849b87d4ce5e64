#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads one named section out of an ELF file (32 or 64 bit, either byte order) by walking its
// section headers. Gives nothing when the file is not ELF, has no such section, or is damaged.
std::optional<QByteArray> readElfSection(const QString& fileName, const QByteArray& sectionName);
