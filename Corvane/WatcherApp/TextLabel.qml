import QtQuick

// A line or paragraph of the window's own text, read out by screen readers
// as a label: a bare Text is not offered to them at all.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
