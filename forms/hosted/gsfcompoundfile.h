#pragma once
// Compound files through libgsf: linked into the compound file module, and
// into the fuzz targets directly.

#include "forms/hosted/compoundfilecodec.h"

ICompoundFileCodec& GsfCompoundFileCodec();
