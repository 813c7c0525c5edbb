#pragma once

#include "colours/storedcolour.h"

#include <initializer_list>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QObject;
class QPushButton;
class QWidget;

namespace wavelo::widgets {

// Small builders for the window's controls, placed at fixed positions as the layout gives them.
QGroupBox* makeGroupBox(QWidget* parent, const QString& title, const QRect& place);
// A label whose size follows from its text.
QLabel* makeLabel(QWidget* parent, const QString& text, const QPoint& place);
// A label of fixed size.
QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& place);
// A label whose text changes with every frame keeps the size it has: a label that may change
// size asks its parent to lay out again on every new text, a posted event per frame.
void holdSize(QLabel* label);
// A label for a value that changes with every frame: it keeps its size and draws from
// a glyph table (LiveLabel).
QLabel* makeLiveLabel(QWidget* parent, const QString& text, const QRect& place);
QComboBox* makeComboBox(QWidget* parent, const QRect& place, const QStringList& items,
                        bool editable);
QPushButton* makeButton(QWidget* parent, const QString& caption, const QRect& place);
QCheckBox* makeCheckBox(QWidget* parent, const QString& caption, const QRect& place, bool checked);
void setBold(QWidget* w);
// Gives objects the names by which tools find them (the tests' window driver, accessibility
// tools); a page's names are unique within the page.
void nameObjects(std::initializer_list<std::pair<QObject*, const char*>> objects);
QFont makeFont(const QStringList& families, int pixelSize, bool bold = false, bool italic = false);
void setTextColor(QWidget* w, colours::StoredColour color);

// Marks a button as a default button: Enter presses it when the focused control of its page
// does not use Enter itself (see DefaultButtonFilter).
void makeDefaultButton(QPushButton* button);
bool isDefaultButton(const QWidget* w);

// A check box whose caption stands left of the box and wraps over several lines.
QCheckBox* makeLeftTextCheckBox(QWidget* parent, const QString& caption, const QRect& place,
                                bool checked);

} // namespace wavelo::widgets
