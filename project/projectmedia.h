#pragma once
// The three media sets of the open project (text files, bitmaps, metafiles,
// in this order). The style bar's file-picker blocks are meant to own them;
// until that bar exists the document holds them here, and the blocks'
// calls (load, save, release, look up by kind) are this class's. The sets
// live as long as the holder: a project that closes only empties them, so
// the forms' item context may keep pointers to them.

#include <QString>
#include <cstdint>

#include "project/mediaset.h"

class ProfileFile;

class CProjectMedia {
public:
    enum class Kind { Text = 0, Bitmap = 1, Metafile = 2 };

    explicit CProjectMedia(MediaMessageSink messages = {});

    // Empties the sets and points them at a project's folders.
    void Open(const MediaSource& source);
    // Reads the sets from the project ini file: texts, bitmaps, metafiles.
    void LoadIni(const ProfileFile& ini);
    void SaveIni(ProfileFile& ini) const;
    // An entry was made since the sets were loaded or saved.
    bool IsModified() const;
    void ClearModified();
    // Lets every entry go; the sets stay, empty and without a project.
    void Release();

    // The entry of a name and key (a resource id, 0 for a file) in the set
    // of a kind (0 texts, 1 bitmaps, 2 metafiles), found or made, with a use
    // counted for the caller; null for an empty name or another kind.
    CMediaItem* GetMediaEntry(int kind, const QString& name, uint32_t key);

    CTextMediaSet& Texts() { return m_texts; }
    CBitmapMediaSet& Bitmaps() { return m_bitmaps; }
    CMetafileSet& Metafiles() { return m_metafiles; }

private:
    CTextMediaSet m_texts;
    CBitmapMediaSet m_bitmaps;
    CMetafileSet m_metafiles;
};
