#include "platform/ui/commands.h"

CCommandMap& CCommandMap::On(CommandId id, Handler handler) {
    m_commands.push_back({id, id, [h = std::move(handler)](CommandId) { h(); }});
    return *this;
}

CCommandMap& CCommandMap::OnRange(CommandId first, CommandId last, RangeHandler handler) {
    m_commands.push_back({first, last, std::move(handler)});
    return *this;
}

CCommandMap& CCommandMap::OnUpdate(CommandId id, Updater updater) {
    m_updates.push_back({id, id, std::move(updater)});
    return *this;
}

CCommandMap& CCommandMap::OnUpdateRange(CommandId first, CommandId last, Updater updater) {
    m_updates.push_back({first, last, std::move(updater)});
    return *this;
}

bool CCommandMap::OnCommand(CommandId id) {
    for (const CommandEntry& e : m_commands) {
        if (id >= e.first && id <= e.last) {
            // A copy: the handler may change this map.
            const RangeHandler handler = e.handler;
            handler(id);
            return true;
        }
    }
    return false;
}

bool CCommandMap::OnUpdate(CommandId id, CCmdUI& state) {
    for (const UpdateEntry& e : m_updates) {
        if (id >= e.first && id <= e.last) {
            const Updater updater = e.updater;
            updater(state);
            return true;
        }
    }
    return false;
}

bool CCommandMap::HasCommand(CommandId id) const {
    for (const CommandEntry& e : m_commands) {
        if (id >= e.first && id <= e.last) return true;
    }
    return false;
}

bool CCommandRouter::Dispatch(CommandId id) {
    for (int i = 0; i < kStageCount; ++i) {
        // Read each stage afresh: a handler may close the view or the document.
        ICommandTarget* target = m_targets[i];
        if (target && target->OnCommand(id)) return true;
    }
    return false;
}

CCmdUI CCommandRouter::Update(CommandId id) {
    CCmdUI state(id);
    for (ICommandTarget* target : m_targets) {
        if (target && target->OnUpdate(id, state)) return state;
    }
    bool taken = false;
    for (ICommandTarget* target : m_targets) taken = taken || (target && target->HasCommand(id));
    state.Enable(taken);
    return state;
}

const CommandDef* CCommandTable::Find(CommandId id) const {
    const auto it = m_defs.find(id);
    return it == m_defs.end() ? nullptr : &it->second;
}

std::vector<CommandId> CCommandTable::Ids() const {
    std::vector<CommandId> ids;
    ids.reserve(m_defs.size());
    for (const auto& [id, def] : m_defs) ids.push_back(id);
    return ids;
}

QString PlainCommandText(const QString& menuText) {
    const qsizetype tab = menuText.indexOf(u'\t');
    const QString text = tab < 0 ? menuText : menuText.first(tab);
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                plain += u'&';
                ++i;
            }
            continue;
        }
        plain += text[i];
    }
    return plain;
}
