#pragma once
// Small metafiles made in the tests: a red rectangle over a 40 x 40 frame as
// an enhanced metafile and as a Windows metafile.

#include <QByteArray>
#include <cstdint>

#include "pebuilder.h"
#include "project/metafileconvert.h"

namespace mf {

// An enhanced metafile of a red rectangle over its whole 40 x 40 frame.
inline QByteArray RedEmf() {
    QByteArray e;
    using pe::Add16, pe::Add32;
    for (uint32_t v :
         {1u, 88u, 0u, 0u, 40u, 40u, 0u, 0u, 1058u, 1058u, 0x464D4520u, 0x10000u, 0u, 0u})
        Add32(e, v);
    Add16(e, 2);
    Add16(e, 0);
    for (uint32_t v : {0u, 0u, 0u, 1024u, 768u, 270u, 203u}) Add32(e, v);
    for (uint32_t v : {39u, 24u, 1u, 0u, 0x0000FFu, 0u}) Add32(e, v);  // red brush
    for (uint32_t v : {37u, 12u, 1u}) Add32(e, v);                     // selected
    for (uint32_t v : {43u, 24u, 0u, 0u, 40u, 40u}) Add32(e, v);       // rectangle
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) Add32(e, v);           // end
    pe::Put32(e, 48, uint32_t(e.size()));
    pe::Put32(e, 52, 5);
    return e;
}

// A Windows metafile of the same red rectangle, with or without the
// placeable header in front.
inline QByteArray RedWmf(bool placeable) {
    QByteArray records;
    using pe::Add16, pe::Add32;
    Add32(records, 7), Add16(records, 0x02FC), Add16(records, 0), Add32(records, 0x0000FF),
        Add16(records, 0);
    Add32(records, 4), Add16(records, 0x012D), Add16(records, 0);
    Add32(records, 7), Add16(records, 0x041B);
    for (uint16_t v : {40, 40, 0, 0}) Add16(records, v);
    Add32(records, 3), Add16(records, 0);
    QByteArray w;
    Add16(w, 1), Add16(w, 9), Add16(w, 0x300), Add32(w, uint32_t(18 + records.size()) / 2),
        Add16(w, 1), Add32(w, 7), Add16(w, 0);
    w += records;
    if (!placeable) return w;
    QByteArray head;
    Add32(head, kPlaceableMetafileKey);
    Add16(head, 0);
    for (uint16_t v : {0, 0, 40, 40}) Add16(head, v);
    Add16(head, 96), Add32(head, 0), Add16(head, 0);
    return head + w;
}

}  // namespace mf
