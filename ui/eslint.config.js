// Lint rules of the page. Besides the recommended sets, they hold the page's layers, from the
// bottom up: the modules at src/'s top (catalog, client, bridge, ...), then the stores in
// store/, then the helpers the views share in shared/, then the views (actions/, codeview/,
// editor/, feedback/, palette/, playback/, preview/), then the frame, the window around them.
// - only the client module imports the bridge, and only the bridge touches window.velunda
//   (the test fake stands in for it);
// - nothing imports a layer above its own: store/ and shared/ import no view;
// - a view imports another view's modules only through shared/ (the frame, which lays the
//   views out, uses their top components; of the action list, only the list and its
//   drag-and-drop area);
// - no module imports itself back through a chain of imports.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import tseslint from "typescript-eslint";

const BRIDGE = {
  group: ["**/bridge"],
  message: "Only src/client.ts talks to the bridge: use the client's named calls.",
};
const FRAME = {
  group: ["**/frame/*"],
  message: "The frame is the top layer; move what is shared out of it.",
};
const ACTIONS_BUT_LIST = {
  group: ["**/actions/*", "!**/actions/ActionList", "!**/actions/BuilderDnd"],
  message:
    "The frame uses only the action list and its drag-and-drop area; shared helpers live " +
    "in shared/.",
};
const VIEWS = ["actions", "codeview", "editor", "feedback", "palette", "playback", "preview"];
/** The views other than `own`, as import patterns. */
const otherViews = (own) =>
  VIEWS.filter((view) => view !== own).map((view) => ({
    group: [`**/${view}/*`],
    message:
      `A module outside ${view}/ does not import it: what several views need lives in ` +
      "shared/ (or store/ for state).",
  }));
const SHARED = {
  group: ["**/shared/*"],
  message: "The stores sit below the shared view helpers: move what both need into store/.",
};

/** One no-restricted-imports entry: a later entry for the same files replaces an earlier one. */
const restrict = (...patterns) => ({
  "no-restricted-imports": ["error", { patterns }],
});

const BRIDGE_OBJECT = "Only src/bridge.ts touches the shell's bridge object: use the client.";

const TESTS = ["src/**/*.test.{ts,tsx}", "src/**/*.bench.{ts,tsx}", "src/test/**"];

export default defineConfig([
  globalIgnores(["dist/", "node_modules/"]),
  {
    files: ["**/*.{ts,tsx,js}"],
    extends: [
      js.configs.recommended,
      tseslint.configs.recommended,
      reactHooks.configs.flat.recommended,
    ],
    languageOptions: { ecmaVersion: 2022, sourceType: "module" },
    rules: {
      // A member destructured beside a rest element is how a copy leaves that member out.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
      // Says only that the React Compiler would leave a component that uses such a library
      // (the list's virtualizer) as it is; the page is not built with the compiler.
      "react-hooks/incompatible-library": "off",
    },
  },
  {
    files: ["src/**/*.{ts,tsx}", "bench/**/*.{ts,tsx}"],
    plugins: { "import-x": importX },
    settings: {
      // The modules an import leads to are read as TypeScript, so a cycle through them is seen.
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })],
    },
    rules: { "import-x/no-cycle": "error" },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/bridge.ts", "src/test/**"],
    rules: {
      "no-restricted-globals": ["error", { name: "velunda", message: BRIDGE_OBJECT }],
      "no-restricted-properties": [
        "error",
        ...["window", "globalThis", "self"].map((object) => ({
          object,
          property: "velunda",
          message: BRIDGE_OBJECT,
        })),
      ],
    },
  },
  // The modules at the top of src/ and the shared helpers import no view.
  {
    files: ["src/*.{ts,tsx}", "src/shared/**"],
    ignores: ["src/client.ts", "src/main.tsx", ...TESTS],
    rules: restrict(BRIDGE, FRAME, ...otherViews(null)),
  },
  { files: ["src/client.ts"], rules: restrict(FRAME, ...otherViews(null)) },
  {
    files: ["src/store/**"],
    ignores: TESTS,
    rules: restrict(BRIDGE, FRAME, SHARED, ...otherViews(null)),
  },
  ...VIEWS.map((view) => ({
    files: [`src/${view}/**`],
    ignores: TESTS,
    rules: restrict(BRIDGE, FRAME, ...otherViews(view)),
  })),
  { files: ["src/frame/**"], ignores: TESTS, rules: restrict(BRIDGE, ACTIONS_BUT_LIST) },
  // Tests may render the whole window, so they may import any view and the frame.
  { files: TESTS, ignores: ["src/test/**"], rules: restrict(BRIDGE) },
]);
