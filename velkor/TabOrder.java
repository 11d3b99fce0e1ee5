package velkor;

import java.awt.Component;
import java.awt.Container;
import java.awt.FocusTraversalPolicy;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.swing.text.JTextComponent;

/**
 * The order Tab moves the focus in: the given components in turn, passing over those that
 * cannot take input now (read-only fields, disabled or hidden components).
 */
final class TabOrder extends FocusTraversalPolicy {
    private final List<Component> order;

    TabOrder(Component... order) {
        this.order = new ArrayList<Component>(Arrays.asList(order));
    }

    TabOrder(List<Component> order) {
        this.order = new ArrayList<Component>(order);
    }

    /** Whether Tab stops at the component now. */
    static boolean takesInput(Component c) {
        return c.isShowing() && c.isEnabled() && c.isFocusable()
                && !(c instanceof JTextComponent && !((JTextComponent) c).isEditable());
    }

    /** The position of the component, or of the listed component that holds it; -1 if none. */
    private int indexOf(Component c) {
        for (Component at = c; at != null; at = at.getParent()) {
            int i = order.indexOf(at);
            if (i >= 0) {
                return i;
            }
        }
        return -1;
    }

    private Component step(Component from, int direction) {
        int n = order.size();
        int i = indexOf(from);
        if (i < 0) {
            i = direction > 0 ? -1 : n;
        }
        for (int k = 1; k <= n; k++) {
            Component c = order.get(Math.floorMod(i + direction * k, n));
            if (takesInput(c)) {
                return c;
            }
        }
        return null;
    }

    @Override
    public Component getComponentAfter(Container root, Component c) {
        return step(c, 1);
    }

    @Override
    public Component getComponentBefore(Container root, Component c) {
        return step(c, -1);
    }

    @Override
    public Component getFirstComponent(Container root) {
        return step(null, 1);
    }

    @Override
    public Component getLastComponent(Container root) {
        return step(null, -1);
    }

    @Override
    public Component getDefaultComponent(Container root) {
        return getFirstComponent(root);
    }
}
