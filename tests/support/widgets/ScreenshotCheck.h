// Screenshots of key screens, kept in the build folder for people to look at, and checked
// for content rather than pixels: not blank, and showing the texts expected.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

namespace stashwick::test {

// Renders the widget into build/screenshots/<name>.png and returns the picture.
QImage saveScreenshot(QWidget &widget, const QString &name);
// The picture is not blank and each text appears on a visible label, button or check box.
void expectContent(const QImage &picture, const QWidget &widget, const QStringList &texts);

} // namespace stashwick::test
