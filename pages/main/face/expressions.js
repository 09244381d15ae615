// The expression controller: draws the three face patches with a cell of the face
// atlas (or, for legacy-default characters, the neutral images with a painted iris),
// and drives their cells, blink and gaze from the expression state.
import { DoubleSide, MeshBasicMaterial } from 'three';
import { normalizeNodeName } from '../../shared/node_names.js';
import { CHANNELS } from './expression_data.js';
import { ExpressionState } from './expression_state.js';

const FACE_RENDER_ORDER = 2;

/** The fragment code replacing the base-colour sampling of a patch material. */
export function patchFragment({ mode, uvSpace, eye }) {
  const raw = uvSpace === 'atlas-first-cell' ? 'vMapUv * vec2( 3.0, 2.0 )' : 'vMapUv';
  const atlas = `
    vec2 lumoOffset = vec2( mod( lumoCell, 3.0 ), floor( lumoCell / 3.0 ) );
    lumoFace = texture2D( lumoAtlas, ( lumoCellUv + lumoOffset ) / vec2( 3.0, 2.0 ) );
    if ( lumoRaw.x < 0.0 || lumoRaw.x > 1.0 || lumoRaw.y < 0.0 || lumoRaw.y > 1.0 ) lumoFace.a = 0.0;`;
  const iris = eye ? `
      float lumoLine = ( lumoFace.g - lumoFace.r > 0.002 ) ? 1.0 : 0.0;
      vec2 lumoD = vec2( lumoO.x, 1.0 - lumoO.y ) - vec2( 0.49, 0.575 ) - lumoGaze;
      vec2 lumoQ = lumoD / vec2( 0.157, 0.295 );
      float lumoR2 = dot( lumoQ, lumoQ );
      vec3 lumoIris = lumoR2 < 0.43 ? vec3( 0.012, 0.008, 0.016 ) : ( lumoR2 < 0.76 ? vec3( 0.32, 0.13, 0.43 ) : vec3( 0.075, 0.031, 0.105 ) );
      vec2 lumoH = ( lumoD + vec2( 0.008, 0.10 ) ) / vec2( 0.052, 0.056 );
      if ( dot( lumoH, lumoH ) < 1.0 ) lumoIris = vec3( 0.93, 0.91, 1.0 );
      if ( lumoR2 >= 1.0 ) lumoIris = vec3( 0.9, 0.9, 0.94 );
      lumoFace.rgb = mix( lumoIris, lumoFace.rgb, lumoLine );` : '';
  const neutral = `
      vec2 lumoO = vec2( vMapUv.x, ( vMapUv.y - 0.5 ) * ${eye ? '1.84' : '2.02'} + 0.5 );
      lumoFace = texture2D( map, clamp( lumoO, 0.0, 1.0 ) );
      if ( lumoO.y < 0.0 || lumoO.y > 1.0 ) lumoFace.a = 0.0;${iris}`;
  const body = mode === 'atlas-only'
    ? atlas
    : `
    if ( lumoCell > 0.5 ) {${atlas}
    } else {${neutral}
    }`;
  return `
  {
    vec2 lumoRaw = ${raw};
    vec2 lumoCellUv = clamp( lumoRaw, vec2( 0.002 ), vec2( 0.998 ) );
    vec4 lumoFace = vec4( 1.0 );${body}
    diffuseColor *= lumoFace;
  }`;
}

function patchMaterial(profile, side, baseMap, atlas) {
  const { mode, uvSpace } = profile.expressions;
  const eye = side < 2;
  const material = new MeshBasicMaterial({
    map: baseMap,
    transparent: true,
    depthWrite: false,
    alphaTest: 0.02,
    side: DoubleSide,
    // A patch lies on the face, its back to the head: three's two-pass drawing of
    // double-sided transparent surfaces (back faces first) would draw every patch
    // twice and compile a second program for it, for faces the head always hides.
    forceSinglePass: true,
    name: eye ? `Lumo_Eye_Runtime_${side}` : 'Lumo_Mouth_Runtime',
  });
  const uniforms = {
    lumoAtlas: { value: atlas },
    lumoCell: { value: 0 },
    lumoGaze: { value: [0, 0] },
  };
  material.userData.lumoUniforms = uniforms;
  material.onBeforeCompile = (shader) => {
    Object.assign(shader.uniforms, uniforms);
    shader.fragmentShader = shader.fragmentShader
      .replace('void main() {', 'uniform sampler2D lumoAtlas;\nuniform float lumoCell;\nuniform vec2 lumoGaze;\nvoid main() {')
      .replace('#include <map_fragment>', patchFragment({ mode, uvSpace, eye }));
  };
  const key = `${profile.id}-${mode}-${uvSpace}-${eye ? 'eye' : 'mouth'}-v2`;
  material.customProgramCacheKey = () => key;
  return material;
}

export class ExpressionController {
  constructor() {
    this.profile = null;
    this.state = null;
    this.clips = null;
    this.channels = [];
    this.width = 1;
    this.height = 1;
    this.removeReview = null;
  }

  /** Shows the developer review panel, removed again on dispose. */
  attachReview(remove) {
    this.removeReview = remove;
  }

  /** Takes over the three face patches of `root`; throws when a texture or a patch is missing. */
  attach(root, profile, textures, expressionData) {
    this.dispose();
    const e = profile.expressions;
    this.profile = profile;
    this.clips = expressionData.clips;
    this.state = new ExpressionState({ blinkIndex: e.blinkIndex, proceduralGaze: e.proceduralGaze });
    const texture = (url) => {
      const t = textures.get(url);
      if (!t) throw new Error(`[${profile.id}] 缺少表情贴图 ${url}`);
      return t;
    };
    const eyes = texture(e.eyesUrl);
    const mouth = texture(e.mouthUrl);
    const legacy = e.mode === 'legacy-default';
    const neutralEye = legacy ? texture(e.defaultEyeUrl) : null;
    const neutralMouth = legacy ? texture(e.defaultMouthUrl) : null;
    const names = CHANNELS.map((c) => normalizeNodeName(e.meshes[c]));
    root.traverse((object) => {
      if (!object.isMesh) return;
      const side = names.indexOf(object.name);
      if (side < 0) return;
      const atlas = side < 2 ? eyes : mouth;
      const base = legacy ? (side < 2 ? neutralEye : neutralMouth) : atlas;
      const material = patchMaterial(profile, side, base, atlas);
      this.channels.push({ mesh: object, side, material, ownMaterial: object.material, ownOrder: object.renderOrder });
      object.material = material;
      object.renderOrder = FACE_RENDER_ORDER;
    });
    if (this.channels.length !== 3) {
      const count = this.channels.length;
      this.dispose();
      throw new Error(`表情网格数量异常：${count}`);
    }
    this.update(0);
  }

  setViewport(width, height) {
    this.width = width;
    this.height = height;
  }

  setCursor(x, y) {
    this.state?.setCursor(x, y, this.width, this.height);
  }

  setState(left, right, mouth) {
    this.state?.setState(left, right, mouth);
  }

  setAutoBlink(on) {
    this.state?.setAutoBlink(on);
  }

  resetForAction() {
    this.state?.resetBlink();
  }

  update(dt) {
    const state = this.state;
    if (!state) return;
    state.update(dt);
    for (let i = 0; i < this.channels.length; i += 1) {
      const channel = this.channels[i];
      const u = channel.material.userData.lumoUniforms;
      u.lumoCell.value = state.channelCells[channel.side];
      const g = state.gaze[channel.side];
      u.lumoGaze.value[0] = g[0];
      u.lumoGaze.value[1] = g[1];
    }
  }

  /** The cells shown now, [Eye_L, Eye_R, Mouth] (for diagnostics and tests). */
  shownCells() {
    return this.state ? [...this.state.channelCells] : [0, 0, 0];
  }

  dispose() {
    for (const c of this.channels) {
      c.mesh.material = c.ownMaterial;
      c.mesh.renderOrder = c.ownOrder;
      c.material.dispose();
    }
    this.channels = [];
    this.clips = null;
    this.state?.reset();
    this.state = null;
    this.profile = null;
    this.removeReview?.();
    this.removeReview = null;
  }
}
