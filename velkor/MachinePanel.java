package velkor;

import java.awt.event.MouseEvent;
import java.awt.event.MouseListener;
import javax.swing.JComboBox;
import javax.swing.JPanel;
import javax.swing.JTextField;

/** Name, colour, equipment and items of the selected machine. (Skeleton.) */
public class MachinePanel extends JPanel implements MouseListener {
    Velkor main;
    MachineList list;
    JTextField name;
    JComboBox<String> cl;
    JTextField[] soubiTf = new JTextField[11];
    JTextField[] itemTf = new JTextField[8];
    private int start;
    private String name_old;

    public MachinePanel(Velkor main, MachineList list) {
        this.main = main;
        this.list = list;
    }

    public void setData() {}
    public void writeData() {}
    public void writeName() {}
    public void mouseClicked(MouseEvent e) {}
    public void mouseEntered(MouseEvent e) {}
    public void mouseExited(MouseEvent e) {}
    public void mousePressed(MouseEvent e) {}
    public void mouseReleased(MouseEvent e) {}
}
