#pragma once
// The clip decoder over FFmpeg: linked into the decoder module, and into
// the fuzz target directly.

#include "platform/avi/avidecoder.h"

IAviDecoderFactory& FfmpegAviDecoderFactory();
