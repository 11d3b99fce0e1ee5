import java.io.FileNotFoundException;
import java.io.IOException;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLStreamHandler;

/**
 * Opens the URLs that Loader.getResource gives for archive entries ("jar:" + the executable +
 * "!/" + name, or "file:///" + name): the bytes come from Loader.resources. Loader defines this
 * class from bytes it carries; initializing it installs the one instance.
 */
public class MemoryURLHandler extends URLStreamHandler {
    static {
        Loader.urlHandler = new MemoryURLHandler();
    }

    protected URLConnection openConnection(URL url) throws IOException {
        byte[] data = Loader.resourceOf(url);
        if (data == null) {
            throw new FileNotFoundException(url.getFile());
        }
        return new MemoryURLConnection(url, data);
    }

    /** Keeps the text the URL was made from: "file:///" + entry name, or the jar: form as it is. */
    protected String toExternalForm(URL url) {
        if ("jar".equals(url.getProtocol())) {
            return super.toExternalForm(url);
        }
        String ref = url.getRef();
        return url.getProtocol() + "://" + url.getFile() + (ref == null ? "" : "#" + ref);
    }
}
