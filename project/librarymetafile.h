#pragma once
// Metafiles converted by libemf2svg and libwmf: linked into the metafile
// module, and into the fuzz targets directly.

#include "project/metafileconverter.h"

IMetafileConverter& LibraryMetafileConverter();
