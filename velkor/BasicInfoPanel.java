package velkor;

import javax.swing.JPanel;
import javax.swing.JTextField;

/** Play time, money, mission and location of the current save area. (Skeleton.) */
public class BasicInfoPanel extends JPanel {
    Velkor main;
    JTextField[] tf = new JTextField[4];
    String time_old;

    public BasicInfoPanel(Velkor main) {
        this.main = main;
    }

    public void setData() {}
    public void writeData() {}
    public String getTime() { return ""; }
    public int getTimeInt() { return -1; }
    public String get2keta(int t) { return t < 10 ? "0" + t : String.valueOf(t); }
}
