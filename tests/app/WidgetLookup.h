#pragma once

#include <QObject>
#include <QtGlobal>

// The widget of the given type and object name below root; a missing one ends the test run with
// its name, since every later step would only dereference null.
template <typename Widget> Widget *widget(const QObject &root, const char *name)
{
    auto *found = root.findChild<Widget *>(QLatin1String(name));
    if (!found)
        qFatal("no %s named \"%s\" below \"%s\"", Widget::staticMetaObject.className(), name,
            qPrintable(root.objectName()));
    return found;
}
