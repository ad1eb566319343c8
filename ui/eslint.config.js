// Lint rules of the page. Besides the recommended sets, they hold the page's layers:
// - only the client module talks to the desktop shell's bridge (the test fake stands in for it);
// - the frame (the window around the views) is the top layer: nothing below it imports it;
// - the action list does not reach back into the frame, and the frame uses only the list and
//   its drag-and-drop area; helpers both need live in shared modules.
import js from "@eslint/js";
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
    "outside actions/.",
};

/** One no-restricted-imports entry: a later entry for the same files replaces an earlier one. */
const restrict = (...patterns) => ({
  "no-restricted-imports": ["error", { patterns }],
});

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
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/client.ts", "src/frame/**", "src/main.tsx", ...TESTS],
    rules: restrict(BRIDGE, FRAME),
  },
  // Tests may render the whole window, so they may import the frame.
  { files: TESTS, ignores: ["src/test/**"], rules: restrict(BRIDGE) },
  { files: ["src/actions/**"], rules: restrict(BRIDGE, FRAME) },
  { files: ["src/frame/**"], rules: restrict(BRIDGE, ACTIONS_BUT_LIST) },
]);
