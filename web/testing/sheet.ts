// The page's whole style sheet for the test pages and benchmarks, in the page's own order: the
// core's first, then each subsystem's, which its index.ts imports. Import it before anything else.
import '../core/styles/index.css';
import '../audio';
import '../calls';
import '../communities';
import '../desktop';
import '../messages';
import '../screen';
