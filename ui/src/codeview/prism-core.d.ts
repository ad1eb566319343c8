// Prism's core alone, without the grammars the full bundle carries; the types are Prism's own.
declare module "prismjs/components/prism-core" {
  import * as Prism from "prismjs";
  export default Prism;
}
