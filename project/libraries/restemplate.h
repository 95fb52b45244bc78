#pragma once
// The template of new resource libraries ("restempl.dll" in the settings
// folder): a resource-only module with one bitmap, so that a new library
// starts with a picture to keep. Made by our own writer; the example
// project ships it.

#include <QByteArray>

// The bitmap's id and language (English, United States).
constexpr uint32_t kTemplateBitmapId = 1;
constexpr uint16_t kTemplateLanguage = 0x0409;

// A 16 x 16 24-bit picture as a bitmap resource (no file header), drawn
// pixel by pixel: a grey frame around a white field with a blue diagonal.
QByteArray TemplateBitmap();
// The template module's bytes; the same each time.
QByteArray ResourceTemplate();
