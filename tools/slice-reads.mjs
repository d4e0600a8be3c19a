// @ts-check
// The ESLint rule that holds each module of web/ to the slices it may touch: it reads its own
// owner's slices, the core's, and those its owner's index.ts lists under `reads` in the
// subsystem record; of a subsystem's slices it writes only its owner's. Who owns a slice is
// read from the sources: the core's are the fields of `CoreSlices`, a subsystem's those it adds
// to `SubsystemSlices` by declaration merging in its folder.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import ts from 'typescript';
import { sourceFiles } from './import-circles.mjs';

/**
 * @typedef {{ folder: string, name: string, reads: Set<string> }} Owner
 * @typedef {{ owners: Owner[], sliceOwner: Map<string, string> }} SliceTable
 */

const CORE = 'core';
const FUNCTIONS = new Set(['ArrowFunctionExpression', 'FunctionExpression', 'FunctionDeclaration']);
/** Calls whose function argument at that place receives the whole state. */
const SELECTOR_ARGUMENT = new Map([['useAppState', 0], ['keepBinding', 0], ['partComponent', 2]]);

/** @param {ts.PropertyName | ts.BindingName} name */
function nameText(name) {
  return ts.isIdentifier(name) || ts.isStringLiteral(name) ? name.text : undefined;
}

/**
 * The subsystem record an index.ts exports: a variable typed `Subsystem` initialised with an
 * object, with its `name` and the slice keys under `reads`.
 * @param {ts.SourceFile} file
 * @returns {{ name: string, reads: string[] } | undefined}
 */
function subsystemRecord(file) {
  for (const statement of file.statements) {
    if (!ts.isVariableStatement(statement)) continue;
    for (const declaration of statement.declarationList.declarations) {
      const type = declaration.type;
      const init = declaration.initializer;
      if (!type || !ts.isTypeReferenceNode(type) || type.typeName.getText(file) !== 'Subsystem') continue;
      if (!init || !ts.isObjectLiteralExpression(init)) continue;
      /** @type {string | undefined} */
      let name;
      /** @type {string[]} */
      const reads = [];
      for (const property of init.properties) {
        if (!ts.isPropertyAssignment(property)) continue;
        const key = nameText(property.name);
        if (key === 'name' && ts.isStringLiteral(property.initializer)) name = property.initializer.text;
        if (key === 'reads' && ts.isArrayLiteralExpression(property.initializer)) {
          for (const element of property.initializer.elements) if (ts.isStringLiteral(element)) reads.push(element.text);
        }
      }
      if (name) return { name, reads };
    }
  }
  return undefined;
}

/**
 * The member names of every interface `name` in the file, at its top level or inside a
 * `declare module` block whose specifier resolves to `store` (when given).
 * @param {ts.SourceFile} file
 * @param {string} name
 * @param {string | undefined} store the store module's path without extension
 * @returns {string[]}
 */
function interfaceMembers(file, name, store) {
  /** @type {string[]} */
  const found = [];
  /** @param {readonly ts.Statement[]} statements */
  const collect = (statements) => {
    for (const statement of statements) {
      if (ts.isInterfaceDeclaration(statement) && statement.name.text === name) {
        for (const member of statement.members) {
          const key = member.name && nameText(member.name);
          if (key) found.push(key);
        }
      }
    }
  };
  if (store === undefined) collect(file.statements);
  for (const statement of file.statements) {
    if (store === undefined || !ts.isModuleDeclaration(statement) || !ts.isStringLiteral(statement.name)) continue;
    const target = resolve(dirname(file.fileName), statement.name.text);
    if (target === store && statement.body && ts.isModuleBlock(statement.body)) collect(statement.body.statements);
  }
  return found;
}

/** @type {Map<string, SliceTable>} */
const tables = new Map();

/**
 * The owners under the web root (the core and each folder whose index.ts exports a subsystem
 * record) and the owner of every slice, read once per root.
 * @param {string} webRoot
 * @returns {SliceTable}
 */
export function sliceTable(webRoot) {
  const root = resolve(webRoot);
  const known = tables.get(root);
  if (known) return known;
  const store = join(root, CORE, 'store');
  /** @type {Owner[]} */
  const owners = [{ folder: CORE, name: CORE, reads: new Set() }];
  /** @type {{ path: string, file: ts.SourceFile }[]} */
  const files = [];
  for (const path of sourceFiles(root)) {
    if (relative(root, path).split(sep)[0] === 'testing') continue;
    const text = readFileSync(path, 'utf8');
    if (!/SubsystemSlices|CoreSlices|Subsystem\b/.test(text)) continue;
    const file = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true);
    files.push({ path, file });
    const folder = relative(root, dirname(path)).split(sep).join('/');
    if (/^index\.tsx?$/.test(path.slice(dirname(path).length + 1)) && folder !== CORE) {
      const record = subsystemRecord(file);
      if (record) owners.push({ folder, name: record.name, reads: new Set(record.reads) });
    }
  }
  const table = { owners, sliceOwner: new Map() };
  for (const { path, file } of files) {
    const owner = ownerOf(table, relative(root, path));
    if (!owner) continue;
    const keys = [...interfaceMembers(file, 'SubsystemSlices', store)];
    if (owner.name === CORE) keys.push(...interfaceMembers(file, 'CoreSlices', undefined));
    for (const key of keys) table.sliceOwner.set(key, owner.name);
  }
  tables.set(root, table);
  return table;
}

/**
 * The owner of a file given by its path below the web root: the deepest owner folder holding it.
 * @param {SliceTable} table
 * @param {string} path
 * @returns {Owner | undefined}
 */
export function ownerOf(table, path) {
  const posix = path.split(sep).join('/');
  let best;
  for (const owner of table.owners) {
    if (posix.startsWith(`${owner.folder}/`) && (!best || owner.folder.length > best.folder.length)) best = owner;
  }
  return best;
}

/**
 * The web root above a file: the nearest folder holding core/store.ts.
 * @param {string} path
 */
function webRootOf(path) {
  for (let dir = dirname(path); dir !== dirname(dir); dir = dirname(dir)) {
    if (existsSync(join(dir, CORE, 'store.ts'))) return dir;
  }
  return undefined;
}

/** @typedef {import('estree').Node} EsNode */

/**
 * The property name a member access or a destructured property names, if it is a plain one.
 * @param {any} key
 * @param {boolean} computed
 * @returns {string | undefined}
 */
function keyName(key, computed) {
  if (!computed && key.type === 'Identifier') return key.name;
  if (key.type === 'Literal' && typeof key.value === 'string') return key.value;
  return undefined;
}

/** @type {import('eslint').Rule.RuleModule} */
const readsRule = {
  meta: {
    type: 'problem',
    docs: { description: 'A module reads only its owner\'s, the core\'s and its declared slices, and writes only its owner\'s.' },
    schema: [],
    messages: {
      read: '{{owner}} reads the slice "{{slice}}" of {{sliceOwner}}: a module reads only its owner\'s slices, the core\'s and those its owner\'s index.ts lists under reads.',
      write: '{{owner}} writes the slice "{{slice}}" of {{sliceOwner}}: only its owner writes a subsystem\'s slice.',
    },
  },
  create(context) {
    const path = context.filename;
    const root = webRootOf(path);
    if (!root) return {};
    const table = sliceTable(root);
    const owner = ownerOf(table, relative(root, path));
    if (!owner) return {};
    const { sourceCode } = context;
    /** Functions already taken as selectors: one typed `AppState` and handed to useAppState is one. */
    const selectors = new Set();

    /**
     * @param {EsNode} node
     * @param {string | undefined} slice
     * @param {'read' | 'write'} kind
     */
    const check = (node, slice, kind) => {
      if (slice === undefined) return;
      const sliceOwner = table.sliceOwner.get(slice);
      // The core's slices are the record every subsystem shares.
      if (sliceOwner === undefined || sliceOwner === owner.name || sliceOwner === CORE) return;
      if (kind === 'read' && owner.reads.has(slice)) return;
      context.report({ node, messageId: kind, data: { owner: owner.name, slice, sliceOwner } });
    };

    /**
     * The slices an object pattern takes from the state.
     * @param {any} pattern
     */
    const checkPattern = (pattern) => {
      for (const property of pattern.properties) {
        if (property.type === 'Property') check(property.key, keyName(property.key, property.computed), 'read');
      }
    };

    /**
     * Every read of a binding that holds the state: a parameter or a variable.
     * @param {any} binding the identifier or pattern bound
     * @param {EsNode} declarer the node whose declared variables hold it
     */
    const checkBinding = (binding, declarer) => {
      if (binding.type === 'AssignmentPattern') binding = binding.left;
      if (binding.type === 'ObjectPattern') checkPattern(binding);
      if (binding.type !== 'Identifier') return;
      const variable = sourceCode.getDeclaredVariables(declarer).find((v) => v.name === binding.name);
      for (const reference of variable?.references ?? []) {
        if (reference.isRead()) checkState(/** @type {EsNode} */ (reference.identifier));
      }
    };

    /**
     * The reads of an expression that is the state itself.
     * @param {EsNode} node
     */
    const checkState = (node) => {
      const parent = /** @type {any} */ (node).parent;
      if (parent.type === 'MemberExpression' && parent.object === node) {
        check(parent.property, keyName(parent.property, parent.computed), 'read');
      } else if (parent.type === 'VariableDeclarator' && parent.init === node) {
        checkBinding(parent.id, parent);
      } else if (parent.type === 'AssignmentExpression' && parent.right === node && parent.left.type === 'ObjectPattern') {
        checkPattern(parent.left);
      }
    };

    /**
     * A function given the whole state as its first parameter.
     * @param {any} fn
     */
    const checkSelector = (fn) => {
      if (!FUNCTIONS.has(fn?.type)) return;
      const [param] = fn.params;
      if (!param || selectors.has(fn)) return;
      selectors.add(fn);
      checkBinding(param, fn);
    };

    /**
     * The slices an object literal puts into the state.
     * @param {any} object
     */
    const checkWrites = (object) => {
      if (object?.type !== 'ObjectExpression') return;
      for (const property of object.properties) {
        if (property.type === 'Property') check(property.key, keyName(property.key, property.computed), 'write');
      }
    };

    /**
     * @param {any} callee
     * @param {string} method
     */
    const isStoreCall = (callee, method) => callee.type === 'MemberExpression' && !callee.computed &&
      callee.object.type === 'Identifier' && callee.object.name === 'appStore' && callee.property.name === method;

    return {
      /** @param {any} node */
      CallExpression(node) {
        const { callee } = node;
        if (isStoreCall(callee, 'getState')) checkState(node);
        if (isStoreCall(callee, 'setState')) {
          const [change] = node.arguments;
          checkWrites(change);
          if (change?.type === 'ArrowFunctionExpression') {
            checkSelector(change);
            checkWrites(change.body);
          }
        }
        if (callee.type !== 'Identifier') return;
        const at = SELECTOR_ARGUMENT.get(callee.name);
        if (at !== undefined) checkSelector(node.arguments[at]);
        if (callee.name === 'patchSlice') {
          const [key] = node.arguments;
          if (key?.type === 'Literal' && typeof key.value === 'string') check(key, key.value, 'write');
        }
      },
      /**
       * A function whose first parameter is typed as the whole state.
       * @param {any} node
       */
      ':function'(node) {
        const [param] = node.params;
        const annotation = (param?.type === 'AssignmentPattern' ? param.left : param)?.typeAnnotation?.typeAnnotation;
        if (annotation?.type === 'TSTypeReference' && annotation.typeName.type === 'Identifier' && annotation.typeName.name === 'AppState') {
          checkSelector(node);
        }
      },
    };
  },
};

export default { meta: { name: 'slice-reads' }, rules: { reads: readsRule } };
