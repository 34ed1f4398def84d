#include "app/Design.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Tahoma where it is installed; elsewhere a similar sans face at the same pixel heights. The
// condensed face comes closest to Tahoma's width, so the designed texts fit their boxes.
QString uiFamily()
{
    const QStringList installed = QFontDatabase::families();
    for (const char *family : { "Tahoma", "DejaVu Sans Condensed", "DejaVu Sans" }) {
        if (installed.contains(QLatin1String(family)))
            return QLatin1String(family);
    }
    return QFont().family();
}

// Children of a group box are placed relative to its client area, which lies below the caption.
QPoint clientOrigin(const QGroupBox *box)
{
    return QPoint(2, QFontMetrics(box->font()).height() + 2);
}

} // namespace

namespace Design {

QFont uiFont(int pixelHeight, bool bold)
{
    static const QString family = uiFamily();
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void placeIn(QWidget *child, int x, int y, int w, int h)
{
    QPoint origin(0, 0);
    if (auto *box = qobject_cast<QGroupBox *>(child->parentWidget()))
        origin = clientOrigin(box);
    if (w < 0) {
        child->adjustSize();
        child->move(origin + QPoint(x, y));
    } else {
        child->setGeometry(QRect(origin + QPoint(x, y), QSize(w, h)));
    }
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = make<QLabel>(parent, name);
    label->setText(text);
    placeIn(label, x, y);
    return label;
}

QLineEdit *makeEdit(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *edit = make<QLineEdit>(parent, name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    // A path longer than the field shows its beginning, as a native edit field does; the line
    // edit would otherwise scroll to the end of every text the program sets.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { edit->setCursorPosition(0); });
    placeIn(edit, x, y, w, h);
    return edit;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text,
    const QPixmap &picture, int x, int y, int w, int h)
{
    auto *button = make<QPushButton>(parent, name);
    button->setText(text);
    if (!picture.isNull())
        button->setIcon(QIcon(picture));
    button->setIconSize(QSize(16, 16));
    button->setAutoDefault(true);
    placeIn(button, x, y, w, h);
    return button;
}

bool askYesNo(QWidget *parent, const QString &question, bool yesIsDefault)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("AG2009 Plodex"), question,
        QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("&Ano"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Ne"), QMessageBox::NoRole);
    box.setDefaultButton(yesIsDefault ? yes : no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

int askChoice(
    QWidget *parent, const QString &question, const QStringList &answers, int defaultAnswer)
{
    Q_ASSERT(!answers.isEmpty());
    QMessageBox box(QMessageBox::Question, QStringLiteral("AG2009 Plodex"), question,
        QMessageBox::NoButton, parent);
    QList<QPushButton *> buttons;
    for (const QString &answer : answers)
        buttons.append(box.addButton(answer, QMessageBox::ActionRole));
    box.setDefaultButton(buttons.value(defaultAnswer, buttons.last()));
    box.setEscapeButton(buttons.last());
    box.exec();
    const qsizetype clicked = buttons.indexOf(box.clickedButton());
    return int(clicked < 0 ? buttons.size() - 1 : clicked);
}

QString plainCaption(const QString &caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (++i == caption.size())
                break;
        }
        plain.append(caption[i]);
    }
    return plain;
}

} // namespace Design
