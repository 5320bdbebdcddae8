#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;
class ResourceBundle;

// The choice of a map request list among the ".mrl" files stored with the
// standalone program. Modal; GUI thread.
class DialogSelectMRL : public QDialog {
public:
    static constexpr int RESULT_NONE = -1;
    static constexpr int RESULT_CONNECT = 0;
    static constexpr int RESULT_CANCEL = 1;
    static constexpr int RESULT_NEW_CONNECTION = 2;

    // Lists appPath + "/mrl_xml/" (useXML) or "/mrl_ovsd/", or "/mrl/" when
    // that folder can't be listed. resources is borrowed for the call.
    DialogSelectMRL(QWidget* parent, const std::string& appPath, bool useXML, const ResourceBundle& resources);

    int getResult() const { return m_result; }
    // The address ("file:" URL) of the chosen file; none when there is no
    // choice or the file is in neither folder.
    std::optional<QString> getMRL() const;

    QComboBox* list() const { return m_list; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* newConnectionButton() const { return m_newConnect; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(int result);

    QString m_folder;
    QString m_fallback;
    int m_result = RESULT_NONE;
    QComboBox* m_list;
    QPushButton* m_connect;
    QPushButton* m_cancel;
    QPushButton* m_newConnect;
};
