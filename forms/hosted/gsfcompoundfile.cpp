/*
 * Converts between compound file bytes and a CompoundStorage tree through libgsf. Reading opens
 * the caller's bytes as a memory input and descends recursively, with one ReadState carrying the
 * entry count, file size and error through all levels. Writing checks the names of the whole tree
 * first, then builds the file in a memory output, closing each child before its parent, and copies
 * the finished bytes out. GRef releases the libgsf objects on every return path.
 */
#include "forms/hosted/gsfcompoundfile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace {

// Each codec method calls this first; call_once keeps gsf_init to a single run even when threads
// arrive together.
void EnsureGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Drops a GObject reference when it goes.
template <class T>
struct GRef {
    T* p = nullptr;
    // Takes over the caller's reference without adding one, so it fits objects fresh from a libgsf
    // constructor. Null is accepted and can be tested through p.
    explicit GRef(T* object) : p(object) {}
    ~GRef() {
        if (p) g_object_unref(p);
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

// Consumes the error: the message is copied into a QString before g_error_free releases it. The
// fallback serves a null error or one without a message.
QString TakeError(GError* error, const char* fallback) {
    QString text =
        error && error->message ? QString::fromUtf8(error->message) : QString::fromLatin1(fallback);
    if (error) g_error_free(error);
    return text;
}

struct ReadState {
    qint64 fileSize = 0;
    // Counted over the whole tree, not for each storage, so many small storages cannot add up past
    // the limit.
    int entries = 0;
    QString error;
};

bool ReadStorage(GsfInfile* dir, CompoundStorage& out, int depth, ReadState& state) {
    // The root is depth 0, so storages at depth 16 are still read and one at depth 17 is refused.
    if (depth > compoundfile::kMaxDepth) {
        state.error =
            QStringLiteral("storages nested more than %1 deep").arg(compoundfile::kMaxDepth);
        return false;
    }
    guint8 clsid[16] = {};
    if (GSF_IS_INFILE_MSOLE(dir) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(dir), clsid))
        out.clsid = GUID::FromBytes(clsid);
    const int count = gsf_infile_num_children(dir);
    for (int i = 0; i < count; ++i) {
        // Streams and storages both count, before they are opened: entry 4096 passes and entry
        // 4097 fails.
        if (++state.entries > compoundfile::kMaxEntries) {
            state.error = QStringLiteral("more than %1 entries").arg(compoundfile::kMaxEntries);
            return false;
        }
        const char* rawName = gsf_infile_name_by_index(dir, i);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        GRef<GsfInput> child(gsf_infile_child_by_index(dir, i));
        if (!child.p) {
            state.error = QStringLiteral("entry \"%1\" cannot be opened").arg(name);
            return false;
        }
        // libgsf opens streams of a compound file as GsfInfile too, so the type alone does not
        // tell them from storages. The child count does: it is -1 for a stream and 0 for an empty
        // storage, which is therefore kept as a storage.
        if (GSF_IS_INFILE(child.p) && gsf_infile_num_children(GSF_INFILE(child.p)) >= 0) {
            CompoundStorage sub;
            if (!ReadStorage(GSF_INFILE(child.p), sub, depth + 1, state)) return false;
            out.storages.push_back({name, std::move(sub)});
            continue;
        }
        const gsf_off_t size = gsf_input_size(child.p);
        // The size comes from the directory entry, so it is checked before memory is allocated for
        // it. In a file of 5000 bytes a stream claiming 6000 is refused here.
        if (size < 0 || size > state.fileSize) {
            state.error = QStringLiteral("stream \"%1\" claims %2 bytes in a file of %3")
                              .arg(name)
                              .arg(qint64(size))
                              .arg(state.fileSize);
            return false;
        }
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        // gsf_input_read returns null for a read of zero bytes, which would look like a failure,
        // so an empty stream skips it and is stored empty.
        if (size > 0 &&
            !gsf_input_read(child.p, size_t(size), reinterpret_cast<guint8*>(bytes.data()))) {
            state.error = QStringLiteral("stream \"%1\" cannot be read").arg(name);
            return false;
        }
        out.streams.emplace_back(name, std::move(bytes));
    }
    return true;
}

bool WriteStorage(GsfOutfile* dir, const CompoundStorage& storage, int depth, QString* error) {
    // The same bound as in ReadStorage, so a tree nested too deeply to be read back is not
    // written.
    if (depth > compoundfile::kMaxDepth) {
        if (error) *error = QStringLiteral("storages nested too deep");
        return false;
    }
    const std::array<uint8_t, 16> clsid = storage.clsid.ToBytes();
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(dir), clsid.data());
    for (const auto& [name, bytes] : storage.streams) {
        GRef<GsfOutput> stream(gsf_outfile_new_child(dir, name.toUtf8().constData(), FALSE));
        // The order matters: the stream must exist, then take its bytes, then close. An empty
        // stream skips only the write, so it still gets its entry in the file.
        if (!stream.p ||
            (!bytes.isEmpty() &&
             !gsf_output_write(stream.p, size_t(bytes.size()),
                               reinterpret_cast<const guint8*>(bytes.constData()))) ||
            !gsf_output_close(stream.p)) {
            if (error) *error = QStringLiteral("stream \"%1\" cannot be written").arg(name);
            return false;
        }
    }
    for (const CompoundChild& child_ : storage.storages) {
        const QString& name = child_.name;
        const CompoundStorage& sub = child_.storage;
        GRef<GsfOutput> child(gsf_outfile_new_child(dir, name.toUtf8().constData(), TRUE));
        // The recursion fills the child completely before it is closed below.
        if (!child.p || !WriteStorage(GSF_OUTFILE(child.p), sub, depth + 1, error)) {
            // A message set deeper in the tree is kept, since it names the entry that failed; this
            // one only fills an empty text.
            if (error && error->isEmpty())
                *error = QStringLiteral("storage \"%1\" cannot be written").arg(name);
            return false;
        }
        if (!gsf_output_close(child.p)) {
            if (error) *error = QStringLiteral("storage \"%1\" cannot be written").arg(name);
            return false;
        }
    }
    return true;
}

class CGsfCompoundFileCodec final : public ICompoundFileCodec {
public:
    std::optional<CompoundStorage> Read(const QByteArray& bytes, QString* error) override {
        EnsureGsf();
        if (bytes.isEmpty()) {
            if (error) *error = QStringLiteral("the state is empty");
            return std::nullopt;
        }
        // The input reads the caller's bytes in place.
        GRef<GsfInput> input(gsf_input_memory_new(
            reinterpret_cast<const guint8*>(bytes.constData()), gsf_off_t(bytes.size()), FALSE));
        GError* gerror = nullptr;
        // The infile holds its own reference to the input. Nothing read from it outlives this
        // call, as ReadStorage copies names and contents into the tree.
        GRef<GsfInfile> root(gsf_infile_msole_new(input.p, &gerror));
        if (!root.p) {
            const QString why = TakeError(gerror, "not a compound file");
            if (error) *error = why;
            return std::nullopt;
        }
        if (gerror) g_error_free(gerror);
        ReadState state;
        state.fileSize = bytes.size();
        CompoundStorage tree;
        if (!ReadStorage(root.p, tree, 0, state)) {
            if (error) *error = state.error;
            return std::nullopt;
        }
        return tree;
    }

    QByteArray Write(const CompoundStorage& root, QString* error) override {
        EnsureGsf();
        // A lambda cannot name itself, so it is handed in as self to recurse. Checking the tree up
        // front means that a bad name deep inside fails before any output is made.
        const auto names = [](const CompoundStorage& s, const auto& self) -> bool {
            for (const auto& e : s.streams)
                if (!compoundfile::ValidName(e.first)) return false;
            for (const CompoundChild& e : s.storages)
                if (!compoundfile::ValidName(e.name) || !self(e.storage, self)) return false;
            return true;
        };
        if (!names(root, names)) {
            if (error) *error = QStringLiteral("an entry name is empty, too long or not allowed");
            return {};
        }
        GRef<GsfOutput> memory(gsf_output_memory_new());
        QByteArray result;
        {
            GRef<GsfOutfile> file(gsf_outfile_msole_new(memory.p));
            // Closing the root is what completes the compound file in the memory output, so the
            // bytes are fetched only after it succeeds.
            if (!file.p || !WriteStorage(file.p, root, 0, error) ||
                !gsf_output_close(GSF_OUTPUT(file.p))) {
                if (error && error->isEmpty())
                    *error = QStringLiteral("the compound file cannot be written");
                return {};
            }
        }
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.p));
        const gsf_off_t size = gsf_output_size(memory.p);
        if (!data || size <= 0) {
            if (error) *error = QStringLiteral("the compound file came out empty");
            return {};
        }
        // A deep copy, because data belongs to the memory output and goes with it on return.
        result = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
        return result;
    }

    // Opens the file but does not walk its entries, so the depth, entry and stream size limits of
    // Read play no part here.
    std::optional<CLSID> ReadClassId(const QByteArray& bytes) override {
        EnsureGsf();
        if (bytes.isEmpty()) return std::nullopt;
        GRef<GsfInput> input(gsf_input_memory_new(
            reinterpret_cast<const guint8*>(bytes.constData()), gsf_off_t(bytes.size()), FALSE));
        GError* gerror = nullptr;
        GRef<GsfInfile> root(gsf_infile_msole_new(input.p, &gerror));
        // Freed whether or not opening succeeded, as this method has no way to report the reason.
        if (gerror) g_error_free(gerror);
        if (!root.p) return std::nullopt;
        guint8 clsid[16] = {};
        if (!gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(root.p), clsid)) return std::nullopt;
        return GUID::FromBytes(clsid);
    }
};

}  // namespace

ICompoundFileCodec& GsfCompoundFileCodec() {
    // The codec has no fields, so one instance can serve all callers. It is made on the first
    // call.
    static CGsfCompoundFileCodec codec;
    return codec;
}
