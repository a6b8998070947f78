#pragma once

#include <QObject>
#include <QValidator>

class QLineEdit;

namespace quorlet {

// Turns the text to upper case as it is typed or pasted, keeping the cursor where it was.
class UpperCaseValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Selects the whole text when the box receives the focus from the keyboard or a click, the way
// the edit boxes of the original design behave. Coming back from another window keeps the caret.
class SelectAllOnFocus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct EditBoxOptions
{
    bool upperCase = false;
    bool selectAllOnFocus = false;
};

// Input method off (callsigns, names and passwords are typed in Latin letters), plus the options.
void prepareEditBox(QLineEdit* edit, EditBoxOptions options);

// Changing the echo mode switches the input method back on; this switches it off again.
void setEchoModeKeepingInputMethodOff(QLineEdit* edit, int echoMode);

} // namespace quorlet
