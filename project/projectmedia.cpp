#include "project/projectmedia.h"

CProjectMedia::CProjectMedia(MediaMessageSink messages)
    : m_texts(MediaSource{}, messages),
      m_bitmaps(MediaSource{}, messages),
      m_metafiles(MediaSource{}, messages) {}

void CProjectMedia::Open(const MediaSource& source) {
    Release();
    m_texts.SetSource(source);
    m_bitmaps.SetSource(source);
    m_metafiles.SetSource(source);
}

void CProjectMedia::LoadIni(const ProfileFile& ini) {
    m_texts.LoadIni(ini);
    m_bitmaps.LoadIni(ini);
    m_metafiles.LoadIni(ini);
    ClearModified();
}

void CProjectMedia::SaveIni(ProfileFile& ini) const {
    m_texts.SaveIni(ini);
    m_bitmaps.SaveIni(ini);
    m_metafiles.SaveIni(ini);
}

bool CProjectMedia::IsModified() const {
    return m_texts.IsModified() || m_bitmaps.IsModified() || m_metafiles.IsModified();
}

void CProjectMedia::ClearModified() {
    m_texts.ClearModified();
    m_bitmaps.ClearModified();
    m_metafiles.ClearModified();
}

void CProjectMedia::Release() {
    m_texts.Clear();
    m_bitmaps.Clear();
    m_metafiles.Clear();
    m_texts.SetSource({});
    m_bitmaps.SetSource({});
    m_metafiles.SetSource({});
    ClearModified();
}

CMediaItem* CProjectMedia::GetMediaEntry(int kind, const QString& name, uint32_t key) {
    // Without a name the style bar's current choice is meant; there is no
    // style bar yet, so there is no choice.
    if (name.isEmpty()) return nullptr;
    switch (kind) {
        case int(Kind::Text):
            return m_texts.Acquire(name, key);
        case int(Kind::Bitmap):
            return m_bitmaps.Acquire(name, key);
        case int(Kind::Metafile):
            return m_metafiles.Acquire(name, key);
        default:
            return nullptr;
    }
}
