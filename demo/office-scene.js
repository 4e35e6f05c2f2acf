// A live 3D office in plain WebGL 2: desks with monitors and chairs, figures walking between them, a sun and
// spot lights that cast shadow maps, and a cheap sky light standing in for image-based lighting. The demo studio
// shows a small one behind its panel; the bench draws a heavy one over the whole window and counts its frames.
//
//   const scene = OfficeScene.start(canvas, {desks: 16, figures: 24, spots: 2, onFrame: (now) => {}});
//   scene.renderer  // the WebGL renderer's name, when the engine tells it
//   scene.stop()
//
// Every mesh is drawn with its own draw call in every pass, as a scene-graph library would draw it, so the cost
// per frame grows with the number of objects and lights as it does in the studio.
(function () {
  'use strict';

  // ---------------------------------------------------------------------------------------------------------
  // Column-major 4×4 matrices.

  const identity = () => new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);

  function multiply(a, b) {
    const out = new Float32Array(16);
    for (let c = 0; c < 4; c++) {
      for (let r = 0; r < 4; r++) {
        out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
      }
    }
    return out;
  }

  function translation(x, y, z) {
    const m = identity();
    m[12] = x; m[13] = y; m[14] = z;
    return m;
  }

  function scaling(x, y, z) {
    const m = identity();
    m[0] = x; m[5] = y; m[10] = z;
    return m;
  }

  function rotationY(angle) {
    const m = identity(), c = Math.cos(angle), s = Math.sin(angle);
    m[0] = c; m[2] = -s; m[8] = s; m[10] = c;
    return m;
  }

  function rotationX(angle) {
    const m = identity(), c = Math.cos(angle), s = Math.sin(angle);
    m[5] = c; m[6] = s; m[9] = -s; m[10] = c;
    return m;
  }

  const chain = (...ms) => ms.reduce(multiply);

  function perspective(fovy, aspect, near, far) {
    const f = 1 / Math.tan(fovy / 2), m = new Float32Array(16);
    m[0] = f / aspect; m[5] = f; m[10] = (far + near) / (near - far); m[11] = -1; m[14] = 2 * far * near / (near - far);
    return m;
  }

  function ortho(size, near, far) {
    const m = identity();
    m[0] = 1 / size; m[5] = 1 / size; m[10] = -2 / (far - near); m[14] = -(far + near) / (far - near);
    return m;
  }

  const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const normalize = (a) => { const l = Math.hypot(a[0], a[1], a[2]); return [a[0] / l, a[1] / l, a[2] / l]; };

  function lookAt(eye, target, up) {
    const z = normalize(sub(eye, target)), x = normalize(cross(up, z)), y = cross(z, x);
    return new Float32Array([x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
                             -dot(x, eye), -dot(y, eye), -dot(z, eye), 1]);
  }

  // The cofactors of the upper 3×3: the inverse transpose up to a positive factor, which the shader's
  // normalisation removes. Right for the non-uniform scales of the boxes.
  function normalMatrix(m) {
    const a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    return new Float32Array([e * i - f * h, f * g - d * i, d * h - e * g,
                             c * h - b * i, a * i - c * g, b * g - a * h,
                             b * f - c * e, c * d - a * f, a * e - b * d]);
  }

  // ---------------------------------------------------------------------------------------------------------
  // Geometry: interleaved position and normal.

  function box() {
    const faces = [[[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[-1, 0, 0], [0, 1, 0], [0, 0, -1]],
                   [[0, 1, 0], [0, 0, 1], [1, 0, 0]], [[0, -1, 0], [0, 0, -1], [1, 0, 0]],
                   [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [-1, 0, 0], [0, 1, 0]]];
    const data = [], index = [];
    for (const [n, u, v] of faces) {
      const base = data.length / 6;
      for (const [su, sv] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
        data.push(0.5 * (n[0] + su * u[0] + sv * v[0]), 0.5 * (n[1] + su * u[1] + sv * v[1]),
                  0.5 * (n[2] + su * u[2] + sv * v[2]), n[0], n[1], n[2]);
      }
      index.push(base, base + 1, base + 2, base, base + 2, base + 3);
    }
    return {data, index};
  }

  function sphere(rings, segments) {
    const data = [], index = [];
    for (let r = 0; r <= rings; r++) {
      const theta = r * Math.PI / rings;
      for (let s = 0; s <= segments; s++) {
        const phi = s * 2 * Math.PI / segments;
        const x = Math.sin(theta) * Math.cos(phi), y = Math.cos(theta), z = Math.sin(theta) * Math.sin(phi);
        data.push(0.5 * x, 0.5 * y, 0.5 * z, x, y, z);
      }
    }
    for (let r = 0; r < rings; r++) {
      for (let s = 0; s < segments; s++) {
        const a = r * (segments + 1) + s, b = a + segments + 1;
        index.push(a, b, a + 1, b, b + 1, a + 1);
      }
    }
    return {data, index};
  }

  function cylinder(segments) {
    const data = [], index = [];
    for (let s = 0; s <= segments; s++) {
      const phi = s * 2 * Math.PI / segments, x = Math.cos(phi), z = Math.sin(phi);
      data.push(0.5 * x, -0.5, 0.5 * z, x, 0, z, 0.5 * x, 0.5, 0.5 * z, x, 0, z);
    }
    for (let s = 0; s < segments; s++) index.push(2 * s, 2 * s + 1, 2 * s + 2, 2 * s + 1, 2 * s + 3, 2 * s + 2);
    for (const [y, ny] of [[0.5, 1], [-0.5, -1]]) {
      const centre = data.length / 6;
      data.push(0, y, 0, 0, ny, 0);
      for (let s = 0; s <= segments; s++) {
        const phi = s * 2 * Math.PI / segments;
        data.push(0.5 * Math.cos(phi), y, 0.5 * Math.sin(phi), 0, ny, 0);
      }
      for (let s = 0; s < segments; s++) {
        if (ny > 0) index.push(centre, centre + s + 2, centre + s + 1);
        else index.push(centre, centre + s + 1, centre + s + 2);
      }
    }
    return {data, index};
  }

  // ---------------------------------------------------------------------------------------------------------
  // Shaders.

  const DEPTH_VS = `#version 300 es
layout(location = 0) in vec3 aPosition;
uniform mat4 uLightViewProjection;
uniform mat4 uModel;
void main() { gl_Position = uLightViewProjection * uModel * vec4(aPosition, 1.0); }`;

  const DEPTH_FS = `#version 300 es
precision mediump float;
void main() {}`;

  const SCENE_VS = `#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  gl_Position = uViewProjection * world;
}`;

  // A sun and up to two spot lights, each with a 3×3 filtered shadow map; a two-colour sky for the diffuse
  // light from all around and its reflection for the specular one; filmic tone mapping.
  const SCENE_FS = `#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
uniform vec3 uEye;
uniform vec3 uColor;
uniform float uRoughness;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform mat4 uSunMatrix;
uniform sampler2DShadow uSunShadow;
uniform int uSpotCount;
uniform vec3 uSpotPosition[2];
uniform vec3 uSpotDirection[2];
uniform vec3 uSpotColor[2];
uniform mat4 uSpotMatrix[2];
uniform sampler2DShadow uSpotShadow0;
uniform sampler2DShadow uSpotShadow1;
out vec4 outColor;

float filtered(sampler2DShadow map, mat4 lightMatrix, vec3 normal, vec3 toLight) {
  vec4 clip = lightMatrix * vec4(vWorld + normal * 0.02, 1.0);
  vec3 p = clip.xyz / clip.w * 0.5 + 0.5;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  float bias = mix(0.0015, 0.0004, clamp(dot(normal, toLight), 0.0, 1.0));
  vec2 texel = 1.0 / vec2(textureSize(map, 0));
  float lit = 0.0;
  for (int x = -1; x <= 1; x++)
    for (int y = -1; y <= 1; y++) lit += texture(map, vec3(p.xy + vec2(x, y) * texel, p.z - bias));
  return lit / 9.0;
}

vec3 light(vec3 n, vec3 v, vec3 l, vec3 radiance) {
  vec3 h = normalize(l + v);
  float shininess = mix(160.0, 6.0, uRoughness);
  float specular = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.0;
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(h, v), 0.0), 5.0);
  return radiance * max(dot(n, l), 0.0) * (uColor * (1.0 - fresnel) + fresnel * specular);
}

void main() {
  vec3 n = normalize(vNormal);
  vec3 v = normalize(uEye - vWorld);
  vec3 sky = mix(vec3(0.30, 0.26, 0.22), vec3(0.58, 0.66, 0.80), n.y * 0.5 + 0.5);
  vec3 r = reflect(-v, n);
  vec3 reflection = mix(vec3(0.22, 0.19, 0.16), vec3(0.85, 0.90, 1.00), smoothstep(-0.3, 0.7, r.y));
  vec3 color = uColor * sky * 0.5 + reflection * 0.08 * (1.0 - uRoughness);
  vec3 toSun = -uSunDirection;
  color += light(n, v, toSun, uSunColor) * filtered(uSunShadow, uSunMatrix, n, toSun);
  for (int i = 0; i < 2; i++) {
    if (i >= uSpotCount) break;
    vec3 d = uSpotPosition[i] - vWorld;
    float distance = length(d);
    vec3 l = d / distance;
    float cone = smoothstep(0.78, 0.93, dot(-l, uSpotDirection[i]));
    if (cone <= 0.0) continue;
    float shadow = i == 0 ? filtered(uSpotShadow0, uSpotMatrix[0], n, l) : filtered(uSpotShadow1, uSpotMatrix[1], n, l);
    color += light(n, v, l, uSpotColor[i] * cone / (1.0 + 0.05 * distance * distance)) * shadow;
  }
  vec3 x = max(color - 0.004, 0.0);
  outColor = vec4((x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06), 1.0);
}`;

  function compile(gl, vertex, fragment) {
    const program = gl.createProgram();
    for (const [type, source] of [[gl.VERTEX_SHADER, vertex], [gl.FRAGMENT_SHADER, fragment]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    const uniforms = {};
    for (let i = 0; i < gl.getProgramParameter(program, gl.ACTIVE_UNIFORMS); i++) {
      const name = gl.getActiveUniform(program, i).name.replace(/\[0\]$/, '');
      uniforms[name] = gl.getUniformLocation(program, name);
    }
    return {program, uniforms};
  }

  function upload(gl, {data, index}) {
    const vao = gl.createVertexArray();
    gl.bindVertexArray(vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(data), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 24, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 3, gl.FLOAT, false, 24, 12);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array(index), gl.STATIC_DRAW);
    gl.bindVertexArray(null);
    return {vao, count: index.length};
  }

  function shadowTarget(gl, size) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.DEPTH_COMPONENT24, size, size);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_COMPARE_MODE, gl.COMPARE_REF_TO_TEXTURE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_COMPARE_FUNC, gl.LEQUAL);
    const framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.TEXTURE_2D, texture, 0);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    return {texture, framebuffer, size};
  }

  // ---------------------------------------------------------------------------------------------------------
  // The office.

  const PALETTE = {
    floor: [0.62, 0.55, 0.46], wall: [0.86, 0.84, 0.80], desk: [0.72, 0.56, 0.38], metal: [0.35, 0.36, 0.40],
    screen: [0.10, 0.16, 0.26], chair: [0.18, 0.20, 0.24],
    shirts: [[0.80, 0.28, 0.24], [0.25, 0.47, 0.80], [0.30, 0.66, 0.42], [0.92, 0.68, 0.22], [0.58, 0.36, 0.74],
             [0.20, 0.62, 0.66]],
    skin: [0.86, 0.68, 0.54], trousers: [0.20, 0.22, 0.30],
  };

  function buildOffice(desks, figures) {
    const statics = [], walkers = [];
    const add = (shape, model, color, roughness) => statics.push({shape, model, color, roughness});
    const columns = Math.ceil(Math.sqrt(desks * 1.5)), rows = Math.ceil(desks / columns);
    const width = Math.max(12, columns * 4 + 4), depth = Math.max(9, rows * 3.6 + 4);
    add('box', chain(translation(0, -0.05, 0), scaling(width, 0.1, depth)), PALETTE.floor, 0.8);
    add('box', chain(translation(0, 1.6, -depth / 2), scaling(width, 3.2, 0.2)), PALETTE.wall, 0.9);
    add('box', chain(translation(-width / 2, 1.6, 0), scaling(0.2, 3.2, depth)), PALETTE.wall, 0.9);
    for (let k = 0; k < desks; k++) {
      const x = (k % columns - (columns - 1) / 2) * 4, z = (Math.floor(k / columns) - (rows - 1) / 2) * 3.6;
      const at = (dx, dy, dz, sx, sy, sz) => chain(translation(x + dx, dy, z + dz), scaling(sx, sy, sz));
      add('box', at(0, 0.74, 0, 1.8, 0.05, 0.9), PALETTE.desk, 0.5);
      for (const [lx, lz] of [[-0.85, -0.4], [0.85, -0.4], [-0.85, 0.4], [0.85, 0.4]])
        add('cylinder', at(lx, 0.37, lz, 0.05, 0.72, 0.05), PALETTE.metal, 0.3);
      add('box', at(0, 1.08, -0.3, 0.9, 0.52, 0.04), PALETTE.screen, 0.15);
      add('cylinder', at(0, 0.88, -0.3, 0.06, 0.26, 0.06), PALETTE.metal, 0.3);
      add('box', at(0, 0.45, 0.75, 0.55, 0.08, 0.55), PALETTE.chair, 0.6);
      add('box', at(0, 0.8, 1.0, 0.55, 0.65, 0.07), PALETTE.chair, 0.6);
    }
    for (let k = 0; k < figures; k++) {
      walkers.push({
        cx: ((k * 7) % 5 - 2) * width / 6, cz: ((k * 3) % 4 - 1.5) * depth / 6,
        rx: 1.5 + (k % 3), rz: 1.0 + (k % 2) * 0.8, speed: (0.25 + (k % 5) * 0.05) * (k % 2 ? 1 : -1),
        phase: k * 2.39, shirt: PALETTE.shirts[k % PALETTE.shirts.length],
      });
    }
    return {statics, walkers, width, depth};
  }

  // The parts of one figure at time t, with their models.
  function figureParts(w, t) {
    const angle = w.phase + t * w.speed;
    const x = w.cx + Math.cos(angle) * w.rx, z = w.cz + Math.sin(angle) * w.rz;
    const direction = Math.sign(w.speed);  // faces where it walks: the local +z axis along the path's tangent
    const heading = Math.atan2(-Math.sin(angle) * w.rx * direction, Math.cos(angle) * w.rz * direction);
    const stride = Math.sin(t * 6 + w.phase * 3), bob = Math.abs(Math.cos(t * 6 + w.phase * 3)) * 0.04;
    const body = chain(translation(x, bob, z), rotationY(heading));
    const limb = (px, py, swing, length, thickness) =>
      chain(body, translation(px, py, 0), rotationX(swing), translation(0, -length / 2, 0),
            scaling(thickness, length, thickness));
    return [
      {shape: 'cylinder', model: chain(body, translation(0, 1.2, 0), scaling(0.42, 0.62, 0.26)), color: w.shirt, roughness: 0.7},
      {shape: 'sphere', model: chain(body, translation(0, 1.7, 0), scaling(0.26, 0.3, 0.26)), color: PALETTE.skin, roughness: 0.5},
      {shape: 'cylinder', model: limb(-0.28, 1.48, stride * 0.6, 0.58, 0.1), color: w.shirt, roughness: 0.7},
      {shape: 'cylinder', model: limb(0.28, 1.48, -stride * 0.6, 0.58, 0.1), color: w.shirt, roughness: 0.7},
      {shape: 'cylinder', model: limb(-0.11, 0.9, -stride * 0.5, 0.86, 0.14), color: PALETTE.trousers, roughness: 0.8},
      {shape: 'cylinder', model: limb(0.11, 0.9, stride * 0.5, 0.86, 0.14), color: PALETTE.trousers, roughness: 0.8},
    ];
  }

  // ---------------------------------------------------------------------------------------------------------

  function start(canvas, options) {
    const o = Object.assign({desks: 16, figures: 24, spots: 2, sunShadow: 2048, spotShadow: 1024, onFrame: null}, options);
    // No multisampling, as a scene-graph library's renderer starts by default.
    const gl = canvas.getContext('webgl2', {antialias: false, powerPreference: 'high-performance'});
    if (!gl) throw new Error('WebGL 2 is not available');
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);

    const depth = compile(gl, DEPTH_VS, DEPTH_FS), shade = compile(gl, SCENE_VS, SCENE_FS);
    const shapes = {box: upload(gl, box()), sphere: upload(gl, sphere(16, 24)), cylinder: upload(gl, cylinder(20))};
    const office = buildOffice(o.desks, o.figures);
    const spotCount = Math.min(2, o.spots);
    const sun = shadowTarget(gl, o.sunShadow);
    const spots = Array.from({length: spotCount}, () => shadowTarget(gl, o.spotShadow));
    for (const s of office.statics) s.normal = normalMatrix(s.model);

    function drawAll(objects, program, withMaterial) {
      for (const object of objects) {
        const shape = shapes[object.shape];
        gl.uniformMatrix4fv(program.uniforms.uModel, false, object.model);
        if (withMaterial) {
          gl.uniformMatrix3fv(program.uniforms.uNormalMatrix, false, object.normal || normalMatrix(object.model));
          gl.uniform3fv(program.uniforms.uColor, object.color);
          gl.uniform1f(program.uniforms.uRoughness, object.roughness);
        }
        gl.bindVertexArray(shape.vao);
        gl.drawElements(gl.TRIANGLES, shape.count, gl.UNSIGNED_SHORT, 0);
      }
    }

    let running = true, frameRequest = 0;
    const begun = performance.now();
    function frame(now) {
      if (!running) return;
      const t = (now - begun) / 1000;
      const objects = office.statics.concat(...office.walkers.map((w) => figureParts(w, t)));
      const span = Math.max(office.width, office.depth) * 0.62;

      const sunDirection = normalize([-0.45, -1, -0.35 + 0.1 * Math.sin(t * 0.2)]);
      const sunMatrix = chain(ortho(span, 1, 60), lookAt([-sunDirection[0] * 30, -sunDirection[1] * 30, -sunDirection[2] * 30],
                                                         [0, 0, 0], [0, 0, 1]));
      const spotLights = spots.map((_, i) => {
        const position = [(i ? 1 : -1) * office.width / 4, 3.4, 0.8 * Math.sin(t * 0.5 + i)];
        const target = [position[0] + 1.5 * Math.sin(t * 0.7 + i * 2), 0, position[2] + 1.2 * Math.cos(t * 0.6)];
        return {position, direction: normalize(sub(target, position)),
                matrix: chain(perspective(1.5, 1, 0.5, 20), lookAt(position, target, [0, 0, 1]))};
      });

      // Shadow maps.
      gl.useProgram(depth.program);
      gl.enable(gl.DEPTH_TEST);
      gl.enable(gl.CULL_FACE);
      gl.enable(gl.POLYGON_OFFSET_FILL);
      gl.polygonOffset(1.5, 3);
      for (const [target, matrix] of [[sun, sunMatrix], ...spots.map((s, i) => [s, spotLights[i].matrix])]) {
        gl.bindFramebuffer(gl.FRAMEBUFFER, target.framebuffer);
        gl.viewport(0, 0, target.size, target.size);
        gl.clear(gl.DEPTH_BUFFER_BIT);
        gl.uniformMatrix4fv(depth.uniforms.uLightViewProjection, false, matrix);
        drawAll(objects, depth, false);
      }
      gl.disable(gl.POLYGON_OFFSET_FILL);

      // The view.
      const width = canvas.clientWidth * devicePixelRatio | 0, height = canvas.clientHeight * devicePixelRatio | 0;
      if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.clearColor(0.93, 0.91, 0.88, 1);
      gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
      // The camera swings to and fro in front of the two walls, never behind them.
      const orbit = 0.6 + 0.45 * Math.sin(t * 0.1), reach = Math.max(office.width, office.depth) * 0.85;
      const eye = [Math.cos(orbit) * reach, office.width * 0.42, Math.sin(orbit) * reach];
      const u = shade.uniforms;
      gl.useProgram(shade.program);
      gl.uniformMatrix4fv(u.uViewProjection, false,
                          chain(perspective(0.9, canvas.width / Math.max(1, canvas.height), 0.5, 120), lookAt(eye, [0, 0.5, 0], [0, 1, 0])));
      gl.uniform3fv(u.uEye, eye);
      gl.uniform3fv(u.uSunDirection, sunDirection);
      gl.uniform3fv(u.uSunColor, [1.6, 1.45, 1.25]);
      gl.uniformMatrix4fv(u.uSunMatrix, false, sunMatrix);
      gl.uniform1i(u.uSpotCount, spotCount);
      if (spotCount) {
        gl.uniform3fv(u.uSpotPosition, spotLights.flatMap((s) => s.position).concat([0, 0, 0]).slice(0, 6));
        gl.uniform3fv(u.uSpotDirection, spotLights.flatMap((s) => s.direction).concat([0, -1, 0]).slice(0, 6));
        gl.uniform3fv(u.uSpotColor, [4.0, 3.4, 2.6, 2.6, 3.2, 4.0]);
        const matrices = new Float32Array(32);
        spotLights.forEach((s, i) => matrices.set(s.matrix, i * 16));
        gl.uniformMatrix4fv(u.uSpotMatrix, false, matrices);
      }
      const units = [[u.uSunShadow, sun], [u.uSpotShadow0, spots[0] || sun], [u.uSpotShadow1, spots[1] || sun]];
      units.forEach(([location, target], unit) => {
        gl.activeTexture(gl.TEXTURE0 + unit);
        gl.bindTexture(gl.TEXTURE_2D, target.texture);
        gl.uniform1i(location, unit);
      });
      drawAll(objects, shade, true);
      gl.bindVertexArray(null);
      for (let unit = 0; unit < units.length; unit++) {  // a depth texture must not stay bound while it is drawn into
        gl.activeTexture(gl.TEXTURE0 + unit);
        gl.bindTexture(gl.TEXTURE_2D, null);
      }

      if (o.onFrame) o.onFrame(now, gl);
      frameRequest = requestAnimationFrame(frame);
    }
    frameRequest = requestAnimationFrame(frame);
    return {
      renderer,
      stop() { running = false; cancelAnimationFrame(frameRequest); },
    };
  }

  window.OfficeScene = {start};
})();
