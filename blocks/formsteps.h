#pragma once
// The form operations that applying the style bar runs on forms the shell
// knows only by kind code: scales of the bars, the alarm colours of a shape
// form's outline, the fit of a Graphic Alarms form to its pictures, a
// Button's text or picture from the bar. A step for a form of another kind
// does nothing.

#include <QObject>

#include "shell/stylesource.h"

class CFormStyleSteps : public QObject, public IFormStyleSteps {
public:
    explicit CFormStyleSteps(QObject* parent = nullptr) : QObject(parent) {}

    bool Ask(FormQuery query, const CSkvItem& form) override;
    void Run(FormStep step, CSkvItem& form, IStyleSource& source) override;
};
